#pragma once
// ReportParameter: one parameter value of a page instance with the properties of its definition.
// Texts are held as the database keeps them (apostrophes doubled); the getters marked "display
// form" give every pair of apostrophes back as one.
#include <cstdint>
#include <string>

#include "frame/helper.h"
#include "platform/automation/object.h"
#include "reports/ReportEnums.h"

namespace brenmoor254::reports {

using automation::Variant;

class ReportParameter final : public automation::Object {
 public:
  ReportParameter() { hold_references(); }
  const automation::ClassInfo& class_info() const override;
  void visit_references(automation::ReferenceVisitor& v) const override { v(value_); }
  void clear_references() override { value_ = Variant(); }

  int16_t ParameterRef = 0;  // 0: the value has not been saved yet
  int16_t ParameterDefinitionRef = 0;
  bool ParameterUserDefined = false;
  std::u16string ParameterDefPassName;
  std::u16string ParameterDefDefaultValue;
  int32_t ParameterDefValueType = ReportParameterDataType::rpdtUnknown;
  int16_t ParameterDefOrder = 0;
  bool ParameterPublic = false;

  // Display-form getters and their plain setters.
  std::u16string get_ParameterName();
  void put_ParameterName(const std::u16string& v) { name_ = v; }
  std::u16string get_ParameterPrompt();
  void put_ParameterPrompt(const std::u16string& v) { prompt_ = v; }
  std::u16string get_ParameterDefName();
  void put_ParameterDefName(const std::u16string& v) { def_name_ = v; }
  std::u16string get_ParameterDefPrompt();
  void put_ParameterDefPrompt(const std::u16string& v) { def_prompt_ = v; }
  std::u16string get_ParameterUserContext();
  void put_ParameterUserContext(const std::u16string& v) { user_context_ = v; }

  // The stored value as text, in display form, without blanks at either end; 94 for a null.
  std::u16string get_ParameterValue();
  void put_ParameterValue(Variant& v) { value_ = v; }
  int32_t get_ParameterDataType() const { return data_type_; }
  void put_ParameterDataType(int32_t& v) { data_type_ = v; }

 private:
  frame::Helper helper_;
  std::u16string name_;
  Variant value_ = Variant(u"");
  int32_t data_type_ = ReportParameterDataType::rpdtUnknown;
  std::u16string prompt_;
  std::u16string def_name_;
  std::u16string def_prompt_;
  std::u16string user_context_;
};

}  // namespace brenmoor254::reports
