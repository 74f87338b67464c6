#pragma once
// ReportPageInstanceTpParam: one key/value pair of a page instance's temporary or user-defined list.
#include <string>

#include "platform/automation/object.h"

namespace brenmoor254::reports {

class ReportPageInstanceTpParam final : public automation::Object {
 public:
  const automation::ClassInfo& class_info() const override;

  std::u16string ParameterKey;
  std::u16string ParameterValue;
};

}  // namespace brenmoor254::reports
