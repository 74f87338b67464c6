#pragma once
// ReportOriginalParameter: one parameter definition of a report, as LoadReport reads it. Plain
// stored values, no conversion.
#include <cstdint>
#include <string>

#include "platform/automation/object.h"

namespace brenmoor254::reports {

class ReportOriginalParameter final : public automation::Object {
 public:
  const automation::ClassInfo& class_info() const override;

  int16_t ReportParameterDefinitionRef = 0;
  int16_t ReportRef = 0;
  std::u16string ParameterName;
  std::u16string ParameterPassName;
  std::u16string ParameterDefaultValue;
  int32_t ParameterValueType = 0;  // ReportParameterDataType
  int16_t ParameterOrder = 0;
  std::u16string ParameterPrompt;
};

}  // namespace brenmoor254::reports
