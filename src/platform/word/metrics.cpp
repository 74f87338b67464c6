#include "platform/word/metrics.h"

#include <algorithm>
#include <cstdint>

namespace brenmoor254::word::detail {

namespace {

// Advance widths in thousandths of an em for U+0020 to U+007E: the wider of Helvetica Bold and
// DejaVu Sans Bold.
constexpr int16_t kAscii[95] = {
    348, 456,  521, 838, 696, 1002, 872, 306, 457, 457, 523, 838, 380, 415, 380, 365,   // space to /
    696, 696,  696, 696, 696, 696,  696, 696, 696, 696, 400, 400, 838, 838, 838, 611,   // 0 to ?
    1000, 774, 762, 734, 830, 683,  683, 821, 837, 372, 556, 775, 637, 995, 837, 850,   // @ to O
    733, 850,  770, 720, 682, 812,  774, 1103, 771, 724, 725, 457, 365, 457, 838, 556,  // P to _
    500, 675,  716, 593, 716, 678,  435, 716, 712, 343, 343, 665, 343, 1042, 712, 687,  // ` to o
    716, 716,  493, 595, 478, 712,  652, 924, 645, 652, 582, 712, 365, 712, 838};       // p to ~

constexpr double kWidening = 1.05;

int em_thousandths(char32_t c) {
  if (c >= 0x20 && c <= 0x7E) return kAscii[c - 0x20];
  if (c < 0x20) return 0;
  if (c >= 0x2E80) return 1000;  // CJK and other full-width scripts
  return 850;                    // accented and other letters: as wide as the widest capitals
}

// Decodes one code point (invalid bytes count as one character each).
char32_t next_char(std::string_view s, std::size_t& i) {
  unsigned char b = static_cast<unsigned char>(s[i++]);
  int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  char32_t c = more == 0 ? b : b & (0x3F >> more);
  for (; more > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; --more)
    c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  return c;
}

long to_twips(long thousandths, int half_points) {
  // thousandths of an em * (half_points / 2) points * 20 twips a point
  return static_cast<long>(static_cast<double>(thousandths) * half_points * 10 * kWidening / 1000.0 + 0.999);
}

}  // namespace

TextWidths measure(std::string_view utf8, int half_points) {
  long line = 0, widest = 0, word = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = next_char(utf8, i);
    int w = em_thousandths(c);
    line += w;
    if (c == ' ' || c == '\t') {
      widest = std::max(widest, word);
      word = 0;
      continue;
    }
    word += w;
    if (c == '-') widest = std::max(widest, word), word = 0;
  }
  return TextWidths{to_twips(line, half_points), to_twips(std::max(widest, word), half_points)};
}

}  // namespace brenmoor254::word::detail
