#include "reports/ReportPageInstance.h"

#include "reports/list_support.h"
#include "reports/procedures.h"

namespace brenmoor254::reports {

using automation::KeyedList;
using namespace detail;

namespace {

// A key added again moves to the end of the list with its new value and letter case.
void put_pair(KeyedList& list, const std::u16string& key, const std::u16string& value) {
  if (entry_exists(list, Variant(key))) list.remove(Variant(key));
  auto pair = std::make_shared<ReportPageInstanceTpParam>();
  pair->ParameterKey = key;
  pair->ParameterValue = value;
  list.add(pair, key);
}

std::shared_ptr<ReportPageInstanceTpParam> pair_at(const KeyedList& list, const Variant& index) {
  return std::static_pointer_cast<ReportPageInstanceTpParam>(list.item(index));
}

}  // namespace

ReportPageInstance::ReportPageInstance() : parameter_set_(std::make_shared<ReportParameterSet>()) { hold_references(); }

std::u16string ReportPageInstance::get_PageName() { return helper_.returnDisplayFriendlyStringFromSQL(page_name_); }
std::u16string ReportPageInstance::get_ReportPageUserContext() {
  return helper_.returnDisplayFriendlyStringFromSQL(user_context_);
}

void ReportPageInstance::LoadPageInstance(int16_t& thePageInstanceRef, std::u16string& theUserContext) {
  auto conn = open_connection();
  {
    auto found = run(*conn, u"usp_getReportPageInstanceFromRptPgInstanceRef",
                     {int_param(u"PageInstanceRef", thePageInstanceRef)});
    page_instance_ref_ = thePageInstanceRef;
    const db::Rowset& row = *found.rows;
    ReportRef = column_int16(row, u"Report_REF");
    page_name_ = column_text(row, u"PageName");
    PageReportRef = column_int16(row, u"PageReport_REF");
    PageReportStatus = column_long(row, u"PageReportStatus");
    user_context_ = theUserContext;
  }
  int16_t report_ref = ReportRef;
  std::u16string user_context = user_context_;
  parameter_set_->LoadReportParameters(page_instance_ref_, report_ref, user_context);
  conn->close();
}

void ReportPageInstance::SavePageInstance() {
  auto conn = open_connection();
  const std::u16string name = get_PageName();
  const std::u16string user = get_ReportPageUserContext();
  if (page_instance_ref_ != 0) {
    run(*conn, u"usp_updateReportPageInstance",
        {int_param(u"ReportPageInstanceRef", page_instance_ref_), text_param(u"PageName", name),
         int_param(u"PageReportRef", PageReportRef), int_param(u"PageReportStatus", PageReportStatus),
         text_param(u"ContextUser", user)});
  } else {
    // The status is not sent on insertion; the database gives a new instance its own.
    auto inserted = run(*conn, u"usp_insertNewPageInstance",
                        {return_param(u"ReturnID"), int_param(u"ReportRef", ReportRef), text_param(u"PageName", name),
                         int_param(u"PageReportRef", PageReportRef), text_param(u"ContextUser", user)});
    page_instance_ref_ = return_int16(inserted);
  }
  parameter_set_->SaveReportParameters();
  conn->close();
}

void ReportPageInstance::AddTempParameter(std::u16string& theKey, std::u16string& theValue) {
  put_pair(temp_, theKey, theValue);
}
void ReportPageInstance::AddUserDefinedParameter(std::u16string& theKey, std::u16string& theValue) {
  put_pair(user_defined_, theKey, theValue);
}
std::shared_ptr<ReportPageInstanceTpParam> ReportPageInstance::PageInstanceTempParameterItem(Variant& vIndex) {
  return pair_at(temp_, vIndex);
}
std::shared_ptr<ReportPageInstanceTpParam> ReportPageInstance::PageInstanceUserDefinedParameterItem(Variant& vIndex) {
  return pair_at(user_defined_, vIndex);
}
bool ReportPageInstance::CheckInstanceTempParameterExists(Variant& vntIndexKey) {
  return entry_exists(temp_, vntIndexKey);
}
bool ReportPageInstance::CheckInstanceUserDefinedParameterExists(Variant& vntIndexKey) {
  return entry_exists(user_defined_, vntIndexKey);
}

using B = automation::ClassBuilder<ReportPageInstance>;
BRENMOOR254_CLASS_INFO(
    ReportPageInstance,
    B(u"ReportPageInstance")
        .get(u"ReportPageInstanceRef", &ReportPageInstance::ReportPageInstanceRef)
        .field(u"ReportRef", &ReportPageInstance::ReportRef)
        .property(u"PageName", &ReportPageInstance::get_PageName, &ReportPageInstance::put_PageName)
        .field(u"PageReportRef", &ReportPageInstance::PageReportRef)
        .field(u"PageReportStatus", &ReportPageInstance::PageReportStatus)
        .get(u"ParameterSet", &ReportPageInstance::ParameterSet)
        .property(u"ReportPageUserContext", &ReportPageInstance::get_ReportPageUserContext,
                  &ReportPageInstance::put_ReportPageUserContext)
        .method(u"SavePageInstance", &ReportPageInstance::SavePageInstance)
        .method(u"LoadPageInstance", &ReportPageInstance::LoadPageInstance, {u"thePageInstanceRef", u"theUserContext"})
        .method(u"AddTempParameter", &ReportPageInstance::AddTempParameter, {u"theKey", u"theValue"})
        .method(u"AddUserDefinedParameter", &ReportPageInstance::AddUserDefinedParameter, {u"theKey", u"theValue"})
        .method(u"PageInstanceTempParameterItem", &ReportPageInstance::PageInstanceTempParameterItem, {u"vIndex"})
        .method(u"PageInstanceUserDefinedParameterItem", &ReportPageInstance::PageInstanceUserDefinedParameterItem,
                {u"vIndex"})
        .method(u"RemoveTempParameter", &ReportPageInstance::RemoveTempParameter, {u"vIndex"})
        .method(u"RemoveUserDefinedParameter", &ReportPageInstance::RemoveUserDefinedParameter, {u"vIndex"})
        .method(u"CheckInstanceTempParameterExists", &ReportPageInstance::CheckInstanceTempParameterExists,
                {u"vntIndexKey"})
        .method(u"CheckInstanceUserDefinedParameterExists",
                &ReportPageInstance::CheckInstanceUserDefinedParameterExists, {u"vntIndexKey"})
        .build())

}  // namespace brenmoor254::reports
