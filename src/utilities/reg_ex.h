#pragma once
// RegEx: whether a text matches a regular expression (letter case ignored, the whole text searched).
#include <string>

#include "platform/automation/object.h"

namespace brenmoor254::utilities {

class RegEx final : public automation::Object {
 public:
  const automation::ClassInfo& class_info() const override;

  // "1" when the pattern matches, else "0". An invalid pattern fails with 5017; a text the pattern
  // would need too much work to test fails with 5.
  automation::Variant TestRegExp(const std::u16string& sPattern, const std::u16string& sCheckMe);
};

}  // namespace brenmoor254::utilities
