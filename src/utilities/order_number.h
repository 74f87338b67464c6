#pragma once
// orderNumber: a new order number from a temporary name and the current local date and time.
#include <string>

#include "platform/automation/object.h"

namespace brenmoor254::utilities {

class orderNumber final : public automation::Object {
 public:
  const automation::ClassInfo& class_info() const override;

  // Five random hexadecimal digits, then the digits of the British short date and long time
  // (for example "3F0A922122026174502"). Not unique by construction.
  std::u16string GetOrderId();
};

}  // namespace brenmoor254::utilities
