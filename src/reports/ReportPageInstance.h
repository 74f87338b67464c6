#pragma once
// ReportPageInstance: one saved page instance of a report, with its parameter set and two in-memory
// lists of key/value parameters (temporary and user-defined) that the render URL substitutes.
#include <cstdint>
#include <memory>
#include <string>

#include "frame/helper.h"
#include "platform/automation/collections.h"
#include "platform/automation/object.h"
#include "reports/ReportPageInstanceTpParam.h"
#include "reports/ReportParameterSet.h"

namespace brenmoor254::reports {

class ReportPageInstance final : public automation::Object {
 public:
  ReportPageInstance();
  const automation::ClassInfo& class_info() const override;
  void visit_references(automation::ReferenceVisitor& v) const override {
    v(automation::ObjectRef(parameter_set_));
    temp_.visit_references(v);
    user_defined_.visit_references(v);
  }
  void clear_references() override {
    parameter_set_.reset();
    temp_.clear();
    user_defined_.clear();
  }

  int16_t ReportPageInstanceRef() const { return page_instance_ref_; }  // 0: not saved yet
  int16_t ReportRef = 0;
  int16_t PageReportRef = 0;
  int32_t PageReportStatus = 0;  // ReportPageInstanceStatus
  std::u16string get_PageName();
  void put_PageName(const std::u16string& v) { page_name_ = v; }
  std::u16string get_ReportPageUserContext();
  void put_ReportPageUserContext(const std::u16string& v) { user_context_ = v; }
  std::shared_ptr<ReportParameterSet> ParameterSet() const { return parameter_set_; }

  void LoadPageInstance(int16_t& thePageInstanceRef, std::u16string& theUserContext);
  void SavePageInstance();

  void AddTempParameter(std::u16string& theKey, std::u16string& theValue);
  void AddUserDefinedParameter(std::u16string& theKey, std::u16string& theValue);
  std::shared_ptr<ReportPageInstanceTpParam> PageInstanceTempParameterItem(Variant& vIndex);
  std::shared_ptr<ReportPageInstanceTpParam> PageInstanceUserDefinedParameterItem(Variant& vIndex);
  void RemoveTempParameter(Variant& vIndex) { temp_.remove(vIndex); }
  void RemoveUserDefinedParameter(Variant& vIndex) { user_defined_.remove(vIndex); }
  bool CheckInstanceTempParameterExists(Variant& vntIndexKey);
  bool CheckInstanceUserDefinedParameterExists(Variant& vntIndexKey);

 private:
  frame::Helper helper_;
  int16_t page_instance_ref_ = 0;
  std::u16string page_name_;
  std::u16string user_context_;
  std::shared_ptr<ReportParameterSet> parameter_set_;
  automation::KeyedList temp_;          // ReportPageInstanceTpParam by ParameterKey
  automation::KeyedList user_defined_;  // ReportPageInstanceTpParam by ParameterKey
};

}  // namespace brenmoor254::reports
