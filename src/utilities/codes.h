#pragma once
// Codes: a code of four printable characters that stays the same for one calendar week.
#include <string>

#include "platform/automation/object.h"
#include "platform/automation/variant.h"

namespace brenmoor254::utilities {

class Codes final : public automation::Object {
 public:
  const automation::ClassInfo& class_info() const override;

  // The code of the current week (the server's local date).
  automation::Variant GetCodes();
  // Maps a number from 0 to 99 to a printable ASCII character, writing the character's code back
  // into `code`. Not a number: 13; a result outside the code page: 5.
  automation::Variant modCode(automation::Variant& code);

  // The code of the week that holds the given date (what GetCodes computes for today).
  std::u16string code_for(automation::Date day);
};

}  // namespace brenmoor254::utilities
