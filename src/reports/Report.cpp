// Report: the object model and the persistence methods. The render URL is in Report_render.cpp.
#include "reports/Report.h"

#include "frame/general.h"
#include "frame/thread_context.h"
#include "reports/list_support.h"
#include "reports/procedures.h"

namespace brenmoor254::reports {

using automation::ObjectRef;
using namespace detail;

// ---- lists

int16_t Report::PageInstanceCount() const { return count16(page_instances_.count()); }
int16_t Report::OriginalParameterCount() const { return count16(definitions_.count()); }

ObjectRef Report::NewEnum() { return enumerate(page_instances_); }

std::shared_ptr<ReportOriginalParameter> Report::OriginalParameterItem(Variant& vIndex) {
  return std::static_pointer_cast<ReportOriginalParameter>(definitions_.item(vIndex));
}

std::shared_ptr<ReportPageInstance> Report::page_instance(const Variant& index) const {
  return std::static_pointer_cast<ReportPageInstance>(page_instances_.item(index));
}

std::shared_ptr<ReportPageInstance> Report::PageInstanceItem(Variant& vIndex) { return page_instance(vIndex); }

std::shared_ptr<ReportPageInstance> Report::CurrentPageInstance() {
  return page_instance(Variant(key_of(current_page_instance_ref_)));
}

// Objects that pages still hold from the old lists stay valid; the report no longer lists them.
void Report::ResetReport() {
  report_ref_ = 0;
  ReportName.clear();
  file_name_old_.clear();
  file_name_new_.clear();
  ReportUserContext.clear();
  render_page_.clear();
  ReportStatus = ReportStatusEnum::rsRepStatusUnknown;
  current_page_instance_ref_ = 0;
  page_instances_.clear();
  definitions_.clear();
}

void Report::AddPageInstance(int16_t reference) {
  auto instance = std::make_shared<ReportPageInstance>();
  std::u16string user_context = ReportUserContext;
  instance->LoadPageInstance(reference, user_context);
  page_instances_.add(instance, key_of(reference));
}

void Report::AddDefinition(int16_t definitionRef, int16_t reportRef, const std::u16string& passName,
                           const std::u16string& name, const std::u16string& defaultValue, int32_t valueType,
                           int16_t order, const std::u16string& prompt) {
  auto def = std::make_shared<ReportOriginalParameter>();
  def->ReportParameterDefinitionRef = definitionRef;
  def->ReportRef = reportRef;
  def->ParameterName = name;
  def->ParameterPassName = passName;
  def->ParameterDefaultValue = defaultValue;
  def->ParameterValueType = valueType;
  def->ParameterOrder = order;
  def->ParameterPrompt = prompt;
  definitions_.add(def, key_of(definitionRef));
}

// ---- persistence

void Report::LoadReport(int16_t& theReportRef, std::u16string& theUserContext, std::u16string& theConnectionString) {
  ResetReport();
  frame::apply_connection_string(theConnectionString);
  auto conn = open_connection();
  {
    auto props = run(*conn, u"usp_getReportPropsFromReportRef", {int_param(u"ReportRef", theReportRef)});
    report_ref_ = theReportRef;
    const db::Rowset& row = *props.rows;
    ReportName = column_text(row, u"ReportName");
    file_name_old_ = column_text(row, u"ReportFileNameOld");
    file_name_new_ = column_text(row, u"ReportFileNameNew");
    ReportStatus = column_long(row, u"ReportStatus");
    render_page_ = column_text(row, u"ASPFileNameNew");
    ReportUserContext = theUserContext.empty() ? std::u16string(u"Unknown") : theUserContext;
  }
  {
    auto instances = run(*conn, u"usp_getReportPageInstsRefFromReportRef", {int_param(u"ReportRef", theReportRef)});
    for (db::Rowset& rows = *instances.rows; !rows.eof(); rows.move_next())
      AddPageInstance(column_int16(rows, u"ReportPageInstance_Ref"));
  }
  {
    auto defs = run(*conn, u"usp_getReportDefParamPropsFromReportRef", {int_param(u"ReportRef", theReportRef)});
    for (db::Rowset& rows = *defs.rows; !rows.eof(); rows.move_next())
      AddDefinition(column_int16(rows, u"ReportParameterDefinition_REF"), column_int16(rows, u"Report_REF"),
                    column_text(rows, u"parameterpassname"), column_text(rows, u"Parametername"),
                    column_default_text(rows, u"ParameterDefaultValue"), column_long(rows, u"ParameterValueType"),
                    column_int16(rows, u"ParameterOrder"), column_text(rows, u"ParameterPrompt"));
  }
  conn->close();
}

void Report::CreateNewPageInstance(int16_t& theReportRef, std::u16string& thePageName, std::u16string& theUserContext,
                                   std::u16string& theConnectionString) {
  frame::apply_connection_string(theConnectionString);
  ResetReport();
  std::u16string connection_string = frame::ConnectionStringOf();
  LoadReport(theReportRef, theUserContext, connection_string);

  auto conn = open_connection();
  int16_t page_report_ref;
  {
    auto next = run(*conn, u"usp_getnextPageInstanceRefFromReportRef", {int_param(u"ReportRef", theReportRef)});
    const Variant highest = next.rows->value(u"maxPageReport_Ref");
    page_report_ref = automation::to_int16(Variant(automation::to_double(highest) + 1.0));
  }

  // The inserted object only yields the new reference; the list gets the instance loaded back.
  auto created = std::make_shared<ReportPageInstance>();
  created->put_PageName(thePageName);
  created->ReportRef = theReportRef;
  created->PageReportRef = page_report_ref;
  created->put_ReportPageUserContext(theUserContext);
  created->SavePageInstance();
  const int16_t new_ref = created->ReportPageInstanceRef();
  AddPageInstance(new_ref);
  current_page_instance_ref_ = new_ref;
  SaveReport();
  conn->close();
}

void Report::SaveReport() {
  auto conn = open_connection();
  // The name is held as the database keeps it (apostrophes doubled): its display form is what is
  // made SQL-friendly again, so a load and save leaves it unchanged.
  run(*conn, u"usp_updateReport",
      {int_param(u"ReportRef", report_ref_),
       text_param(u"ReportName", helper_.returnDisplayFriendlyStringFromSQL(ReportName)),
       int_param(u"ReportStatus", ReportStatus), text_param(u"ContextUser", ReportUserContext)});
  for (std::size_t i = 0; i < page_instances_.count(); ++i)
    std::static_pointer_cast<ReportPageInstance>(page_instances_.at(i))->SavePageInstance();
}

// ---- member table

using B = automation::ClassBuilder<Report>;
using automation::opt;
BRENMOOR254_CLASS_INFO(
    Report,
    B(u"Report")
        .get(u"Report_REF", &Report::Report_REF)
        .field(u"ReportName", &Report::ReportName)
        .get(u"ReportFileNameOld", &Report::ReportFileNameOld)
        .get(u"ReportFileNameNew", &Report::ReportFileNameNew)
        .field(u"ReportStatus", &Report::ReportStatus)
        .get(u"PageInstanceCount", &Report::PageInstanceCount)
        .get(u"NewEnum", &Report::NewEnum)
        .field(u"ReportUserContext", &Report::ReportUserContext)
        .get(u"OriginalParameterCount", &Report::OriginalParameterCount)
        .method(u"OriginalParameterItem", &Report::OriginalParameterItem, {u"vIndex"})
        .method(u"CurrentPageInstance", &Report::CurrentPageInstance)
        .method(u"PageInstanceItem", &Report::PageInstanceItem, {u"vIndex"})
        .method(u"LoadReport", &Report::LoadReport, {u"theReportRef", opt(u"theUserContext"), opt(u"theConnectionString")})
        .method(u"CreateNewPageInstance", &Report::CreateNewPageInstance,
                {u"theReportRef", u"thePageName", opt(u"theUserContext"), opt(u"theConnectionString")})
        .method(u"SaveReport", &Report::SaveReport)
        .method(u"SetupReportToRender", &Report::SetupReportToRender,
                {u"theReportRef", u"theReportPageRef", opt(u"strConnectionString")})
        .method(u"ReportRenderURL", &Report::ReportRenderURL, {u"theGlobalHashKey", opt(u"ReportPageInstanceRef")})
        .default_member(u"PageInstanceItem")
        .build())

}  // namespace brenmoor254::reports
