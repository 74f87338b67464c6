#pragma once
// cccheck: checks a payment card number against its type's leading digits and lengths, its Luhn
// check digit and the expiry date (the server's local date).
#include <string>

#include "platform/automation/object.h"

namespace brenmoor254::utilities {

class cccheck final : public automation::Object {
 public:
  const automation::ClassInfo& class_info() const override;

  // "True", or the failed checks joined by ";" in the order card type, length, checksum, unknown
  // type, expiry. An expiry month or year that is no whole number fails with 13 (6 when it is
  // outside the 16-bit range).
  std::u16string fCheckCC(std::u16string ccnumber, std::u16string cctype, const std::u16string& Exp_Month,
                          const std::u16string& Exp_Year);
};

}  // namespace brenmoor254::utilities
