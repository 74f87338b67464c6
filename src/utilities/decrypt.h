#pragma once
// decrypt: scrambles and unscrambles a text with the cipher key setting, adding (or subtracting)
// the codes of the key repeated along the text.
#include <string>

#include "platform/automation/object.h"

namespace brenmoor254::utilities {

class decrypt final : public automation::Object {
 public:
  const automation::ClassInfo& class_info() const override;

  // The scrambled text; Empty for the empty text.
  automation::Variant fEncryptString(const std::u16string& sCrypt);
  // The plain text; false for the empty text.
  automation::Variant fDecryptString(const std::u16string& sCrypt);

 private:
  static std::u16string RepeatKey(const std::u16string& text, const std::u16string& key);
  static std::u16string shift(const std::u16string& text, int sign);
};

}  // namespace brenmoor254::utilities
