#include "utilities/encoder.h"

#include "platform/automation/error.h"
#include "platform/os/hex.h"
#include "platform/text/text.h"
#include "utilities/cipher_codes.h"

namespace brenmoor254::utilities {
namespace {

int hex_value(char16_t c) {
  int d = os::hex_digit(c);
  if (d < 0) throw automation::Error::type_mismatch();
  return d;
}

int key_code(Encoder& self, std::size_t position, std::u16string& key) {
  return static_cast<int>(
      automation::to_long(automation::Variant(self.fGetKeyMod(static_cast<int16_t>(position), key))));
}

}  // namespace

std::u16string Encoder::fGetKeyMod(int16_t position, std::u16string& key) {
  if (position < 1) throw automation::Error::invalid_call();
  // An empty key cannot be lengthened; its first character is the code of an empty text.
  if (key.empty()) throw automation::Error::invalid_call();
  while (key.size() < static_cast<std::size_t>(position)) key += key;
  return text::decimal(detail::ansi_code(key, static_cast<std::size_t>(position) - 1));
}

std::u16string Encoder::fMakeHex(const std::u16string& str, std::u16string& sKey) {
  if (sKey.empty()) return {};
  detail::check_positions(str);
  std::u16string out;
  for (std::size_t i = 0; i < str.size(); ++i) out += os::to_hex(static_cast<uint64_t>(detail::ansi_code(str, i) + key_code(*this, i + 1, sKey)));
  return out;
}

std::u16string Encoder::fMakeStr(const std::u16string& str, std::u16string& sKey) {
  if (sKey.empty()) return {};
  detail::check_positions(str);
  std::u16string out;
  for (std::size_t i = 0; i < str.size(); i += 2) {
    int value = hex_value(str[i]);
    if (i + 1 < str.size()) value = value * 16 + hex_value(str[i + 1]);
    out += detail::ansi_char(value - key_code(*this, i / 2 + 1, sKey));
  }
  return out;
}

std::u16string Encoder::fSplitInfo(const std::u16string& str) {
  detail::check_positions(str);
  std::u16string odd, even;
  for (std::size_t i = 0; i < str.size(); ++i) (i % 2 == 0 ? odd : even) += str[i];
  return odd + even;
}

std::u16string Encoder::fZipInfo(const std::u16string& str) {
  detail::check_positions(str);
  const std::size_t half = (str.size() + 1) / 2;  // the odd positions, one more for odd lengths
  std::u16string out;
  out.reserve(str.size());
  for (std::size_t i = 0; i < half; ++i) {
    out += str[i];
    if (half + i < str.size()) out += str[half + i];
  }
  return out;
}

std::u16string Encoder::fEncrypt(const std::u16string& str, std::u16string& sKey) {
  return fSplitInfo(fMakeHex(str, sKey));
}

automation::Variant Encoder::fDecrypt(const std::u16string& str, std::u16string& sKey) {
  return automation::Variant(fMakeStr(fZipInfo(str), sKey));
}

BRENMOOR254_CLASS_INFO(Encoder, automation::ClassBuilder<Encoder>(u"Encoder")
                                    .method(u"fGetKeyMod", &Encoder::fGetKeyMod, {u"position", u"key"})
                                    .method(u"fMakeHex", &Encoder::fMakeHex, {u"str", u"sKey"})
                                    .method(u"fMakeStr", &Encoder::fMakeStr, {u"str", u"sKey"})
                                    .method(u"fSplitInfo", &Encoder::fSplitInfo, {u"str"})
                                    .method(u"fZipInfo", &Encoder::fZipInfo, {u"str"})
                                    .method(u"fEncrypt", &Encoder::fEncrypt, {u"str", u"sKey"})
                                    .method(u"fDecrypt", &Encoder::fDecrypt, {u"str", u"sKey"})
                                    .build())

}  // namespace brenmoor254::utilities
