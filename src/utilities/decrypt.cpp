#include "utilities/decrypt.h"

#include "utilities/cipher_codes.h"

namespace brenmoor254::utilities {

std::u16string decrypt::RepeatKey(const std::u16string& text, const std::u16string& key) {
  std::u16string out = key;
  while (out.size() <= text.size()) out += key;
  return out;
}

std::u16string decrypt::shift(const std::u16string& text, int sign) {
  detail::check_positions(text);
  const std::u16string key = RepeatKey(text, detail::cipher_key());
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    out += detail::ansi_char(detail::ansi_code(text, i) + sign * detail::ansi_code(key, i));
  return out;
}

automation::Variant decrypt::fEncryptString(const std::u16string& sCrypt) {
  if (sCrypt.empty()) return automation::Variant();
  return automation::Variant(shift(sCrypt, +1));
}

automation::Variant decrypt::fDecryptString(const std::u16string& sCrypt) {
  if (sCrypt.empty()) return automation::Variant(false);
  return automation::Variant(shift(sCrypt, -1));
}

BRENMOOR254_CLASS_INFO(decrypt, automation::ClassBuilder<decrypt>(u"decrypt")
                                    .method(u"fEncryptString", &decrypt::fEncryptString, {u"sCrypt"})
                                    .method(u"fDecryptString", &decrypt::fDecryptString, {u"sCrypt"})
                                    .build())

}  // namespace brenmoor254::utilities
