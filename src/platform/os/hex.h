#pragma once
// Hexadecimal digits, shared by the os layer and the utilities.
#include <cstdint>
#include <string>

namespace brenmoor254::os {

inline constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

// The value of a hexadecimal digit (either case), or -1.
inline int hex_digit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Upper-case hexadecimal of a number: exactly `width` digits, or without leading zeros when
// width is 0.
inline std::u16string to_hex(uint64_t n, int width = 0) {
  std::u16string out;
  do {
    out.insert(out.begin(), kHexDigits[n % 16]);
    n /= 16;
  } while (n > 0 && (width == 0 || static_cast<int>(out.size()) < width));
  while (static_cast<int>(out.size()) < width) out.insert(out.begin(), u'0');
  return out;
}

}  // namespace brenmoor254::os
