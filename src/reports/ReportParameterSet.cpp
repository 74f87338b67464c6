#include "reports/ReportParameterSet.h"

#include "frame/thread_context.h"
#include "reports/list_support.h"
#include "reports/procedures.h"

namespace brenmoor254::reports {

using automation::Error;
using automation::ObjectRef;
using namespace detail;

namespace {

// The thread's report connection, open for the duration of one loading call: a new connection
// replaces whatever the slot held; a failure leaves it in the slot until the next call replaces it.
struct ReportConnection {
  ReportConnection() { frame::context().report_connection = std::shared_ptr<db::Connection>(open_connection()); }
  void close() {
    auto& slot = frame::context().report_connection;
    if (slot) slot->close();
    slot.reset();
  }
};

}  // namespace

ObjectRef ReportParameterSet::NewEnum() { return enumerate(list_); }

int16_t ReportParameterSet::ParameterCount() const { return count16(list_.count()); }

std::shared_ptr<ReportParameter> ReportParameterSet::Item(Variant& vIndex) {
  return std::static_pointer_cast<ReportParameter>(list_.item(vIndex));
}

bool ReportParameterSet::ParameterExists(const Variant& key) const { return entry_exists(list_, key); }

void ReportParameterSet::LoadReportParameters(int16_t& theReportPageInstanceRef, int16_t& theReportRef,
                                              std::u16string& theUserContext) {
  ReportConnection connection;
  db::Connection& conn = *frame::context().report_connection;
  ClearReportParameters();
  user_context_ = theUserContext;
  page_instance_ref_ = theReportPageInstanceRef;

  // The definitions with their default values first, then the saved values, each replacing the
  // entry of its definition and going to the end of the list.
  {
    auto defs = run(conn, u"usp_getReportDefRefsFromReportRef", {int_param(u"ReportRef", theReportRef)});
    for (db::Rowset& rows = *defs.rows; !rows.eof(); rows.move_next()) {
      int16_t def_ref = column_int16(rows, u"ReportParameterDefinition_REF");
      bool user_defined = false;
      std::u16string name = column_text(rows, u"ParameterName");
      Variant value = rows.value(u"ParameterDefaultValue");
      std::u16string prompt = column_text(rows, u"ParameterPrompt");
      int32_t type = column_long(rows, u"ParameterValueType");
      int16_t ref = 0;
      bool is_public = false;
      privAddParameter(def_ref, user_defined, name, value, prompt, type, ref, is_public);
    }
  }
  {
    auto saved = run(conn, u"usp_getReportParameterPropsFromPageInstanceRef",
                     {int_param(u"PageInstanceRef", page_instance_ref_)});
    for (db::Rowset& rows = *saved.rows; !rows.eof(); rows.move_next()) {
      int16_t def_ref = column_int16(rows, u"ReportParameterDefinition_REF");
      bool user_defined = column_bool(rows, u"rpParameterUserDefined");
      std::u16string name = column_text(rows, u"rpParametername");
      Variant value = rows.value(u"rpparametervalue");
      std::u16string prompt = column_text(rows, u"ParameterPrompt");
      int32_t type = column_long(rows, u"rpparameterValueType");
      int16_t ref = column_int16(rows, u"reportparameter_REF");
      bool is_public = column_bool(rows, u"parameterpublic");
      privAddParameter(def_ref, user_defined, name, value, prompt, type, ref, is_public);
    }
  }
  connection.close();
}

void ReportParameterSet::AddParameter(int16_t& theParameterDefRef, bool& theParameterUserDefined,
                                      std::u16string& theParameterName, Variant& theParameterValue,
                                      std::u16string& theParameterPrompt, int32_t& theParameterDataType,
                                      int16_t& theParameterRef, bool& theParameterPublic) {
  ReportConnection connection;
  privAddParameter(theParameterDefRef, theParameterUserDefined, theParameterName, theParameterValue,
                   theParameterPrompt, theParameterDataType, theParameterRef, theParameterPublic);
  connection.close();
}

void ReportParameterSet::privAddParameter(int16_t& theParameterDefRef, bool& theParameterUserDefined,
                                          std::u16string& theParameterName, Variant& theParameterValue,
                                          std::u16string& theParameterPrompt, int32_t& theParameterDataType,
                                          int16_t& theParameterRef, bool& theParameterPublic) {
  const std::u16string key = key_of(theParameterDefRef);
  if (ParameterExists(Variant(key))) list_.remove(Variant(key));

  const auto& conn = frame::context().report_connection;
  if (!conn) throw Error::object_not_set();
  auto def = run(*conn, u"usp_getReportDefParamPropsFromReportDefRef",
                 {int_param(u"ParameterDefinitionRef", theParameterDefRef)});
  const db::Rowset& row = *def.rows;

  auto p = std::make_shared<ReportParameter>();
  p->ParameterRef = theParameterRef;
  p->ParameterDefinitionRef = theParameterDefRef;
  p->ParameterUserDefined = theParameterUserDefined;
  p->put_ParameterName(theParameterName);
  Variant value = theParameterValue;
  p->put_ParameterValue(value);
  p->put_ParameterPrompt(theParameterPrompt);
  p->put_ParameterDataType(theParameterDataType);

  p->put_ParameterDefName(column_text(row, u"ParameterName"));
  p->ParameterDefPassName = column_text(row, u"ParameterPassName");
  p->ParameterDefDefaultValue = column_default_text(row, u"ParameterDefaultValue");
  p->ParameterDefValueType = column_long(row, u"ParameterValueType");
  p->ParameterDefOrder = column_int16(row, u"ParameterOrder");
  p->put_ParameterDefPrompt(column_text(row, u"ParameterPrompt"));

  p->put_ParameterUserContext(user_context_);
  p->ParameterPublic = theParameterPublic;
  list_.add(p, key);
}

void ReportParameterSet::SaveReportParameters() {
  auto conn = open_connection();
  const int n = ParameterCount();
  for (int i = 1; i <= n; ++i) {  // an int, so a full set of 32767 does not wrap the counter
    auto p = std::static_pointer_cast<ReportParameter>(list_.at(static_cast<std::size_t>(i - 1)));
    const std::u16string name = p->get_ParameterName();
    const std::u16string value = p->get_ParameterValue();
    const std::u16string prompt = p->get_ParameterPrompt();
    int16_t ref;
    if (p->ParameterRef != 0) {
      ref = p->ParameterRef;
      run(*conn, u"usp_updateReportParameter",
          {int_param(u"ParameterRef", p->ParameterRef), text_param(u"ParameterName", name),
           text_param(u"ParameterValue", value), text_param(u"ParameterPrompt", prompt),
           bool_param(u"ParameterUserDefined", p->ParameterUserDefined),
           int_param(u"ParameterValueType", p->get_ParameterDataType()),
           text_param(u"ParameterContextRef", user_context_), bool_param(u"ParameterPublic", p->ParameterPublic)});
    } else {
      // A new value is inserted each time the set is saved: the object keeps ParameterRef 0.
      auto inserted = run(
          *conn, u"usp_insertNewReportParameter",
          {return_param(u"ReturnParamID"), text_param(u"ParameterName", name), text_param(u"ParameterValue", value),
           text_param(u"ParameterPrompt", prompt), bool_param(u"ParameterUserDefined", p->ParameterUserDefined),
           int_param(u"ParameterValueType", p->get_ParameterDataType()),
           text_param(u"ParameterContextRef", user_context_), bool_param(u"ParameterPublic", p->ParameterPublic)});
      ref = return_int16(inserted);
    }
    run(*conn, u"usp_updateXrefReportParamTable",
        {int_param(u"ReportPageInstanceRef", page_instance_ref_),
         int_param(u"ReportParameterDefRef", p->ParameterDefinitionRef), int_param(u"ReportParameterRef", ref),
         text_param(u"UserContext", user_context_)});
  }
  conn->close();
}

BRENMOOR254_CLASS_INFO(
    ReportParameterSet,
    automation::ClassBuilder<ReportParameterSet>(u"ReportParameterSet")
        .get(u"NewEnum", &ReportParameterSet::NewEnum)
        .get(u"ParameterCount", &ReportParameterSet::ParameterCount)
        .method(u"Item", &ReportParameterSet::Item, {u"vIndex"})
        .method(u"ClearReportParameters", &ReportParameterSet::ClearReportParameters)
        .method(u"LoadReportParameters", &ReportParameterSet::LoadReportParameters,
                {u"theReportPageInstanceRef", u"theReportRef", u"theUserContext"})
        .method(u"AddParameter", &ReportParameterSet::AddParameter,
                {u"theParameterDefRef", u"theParameterUserDefined", u"theParameterName", u"theParameterValue",
                 u"theParameterPrompt", u"theParameterDataType", automation::opt(u"theParameterRef"),
                 automation::opt(u"theParameterPublic")})
        .method(u"privAddParameter", &ReportParameterSet::privAddParameter,
                {u"theParameterDefRef", u"theParameterUserDefined", u"theParameterName", u"theParameterValue",
                 u"theParameterPrompt", u"theParameterDataType", automation::opt(u"theParameterRef"),
                 automation::opt(u"theParameterPublic")})
        .method(u"SaveReportParameters", &ReportParameterSet::SaveReportParameters)
        .default_member(u"Item")
        .build())

}  // namespace brenmoor254::reports
