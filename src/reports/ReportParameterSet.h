#pragma once
// ReportParameterSet: the ordered parameter values of one page instance, keyed by the decimal text
// of each value's definition reference (so at most one value per definition), with their loading
// and saving through the report procedures.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/automation/collections.h"
#include "platform/automation/object.h"
#include "reports/ReportParameter.h"

namespace brenmoor254::reports {

class ReportParameterSet final : public automation::Object {
 public:
  ReportParameterSet() { hold_references(); }
  const automation::ClassInfo& class_info() const override;
  void visit_references(automation::ReferenceVisitor& v) const override { list_.visit_references(v); }
  void clear_references() override { list_.clear(); }

  automation::ObjectRef NewEnum();
  int16_t ParameterCount() const;
  std::shared_ptr<ReportParameter> Item(Variant& vIndex);
  void ClearReportParameters() { list_.clear(); }

  void LoadReportParameters(int16_t& theReportPageInstanceRef, int16_t& theReportRef, std::u16string& theUserContext);
  void AddParameter(int16_t& theParameterDefRef, bool& theParameterUserDefined, std::u16string& theParameterName,
                    Variant& theParameterValue, std::u16string& theParameterPrompt, int32_t& theParameterDataType,
                    int16_t& theParameterRef, bool& theParameterPublic);
  void privAddParameter(int16_t& theParameterDefRef, bool& theParameterUserDefined, std::u16string& theParameterName,
                        Variant& theParameterValue, std::u16string& theParameterPrompt,
                        int32_t& theParameterDataType, int16_t& theParameterRef, bool& theParameterPublic);
  void SaveReportParameters();

 private:
  // Whether the key finds an entry; only "no such key" (5) answers false.
  bool ParameterExists(const Variant& key) const;

  automation::KeyedList list_;
  std::u16string user_context_;
  int16_t page_instance_ref_ = 0;
};

}  // namespace brenmoor254::reports
