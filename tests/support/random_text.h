#pragma once
// Random texts for the encoders' differential tests: runs drawn from pools of characters that
// the encoders treat differently (plain ASCII, the characters they replace, control characters,
// the byte-by-byte no-break space, Latin-1, the Windows-1252 characters above U+00FF, the rest of
// the BMP, surrogates), in lengths around the vector blocks' sizes as well as long ones.
#include <random>
#include <string>
#include <vector>

namespace brenmoor254::testing {

struct RandomTextOptions {
  bool nul = true;         // U+0000 among the control characters
  bool surrogates = true;  // lone and paired surrogates
};

class RandomText {
 public:
  explicit RandomText(uint32_t seed, RandomTextOptions o = {}) : rng_(seed), o_(o) {}

  std::u16string next(std::size_t max_length) {
    std::u16string s;
    const std::size_t length = pick_length(max_length);
    // A text favours one or two pools, so that both sparse and dense texts come up.
    const int main_pool = static_cast<int>(rng_() % 8), other_pool = static_cast<int>(rng_() % 8);
    const unsigned other_share = rng_() % 100;
    while (s.size() < length) append(s, rng_() % 100 < other_share ? other_pool : main_pool);
    s.resize(length);
    return s;
  }

 private:
  std::size_t pick_length(std::size_t max_length) {
    static const std::size_t sizes[] = {0, 1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65};
    switch (rng_() % 4) {
      case 0: return std::min(max_length, sizes[rng_() % (sizeof sizes / sizeof sizes[0])]);
      case 1: return rng_() % std::min<std::size_t>(max_length + 1, 100);
      case 2: return rng_() % std::min<std::size_t>(max_length + 1, 3000);
      default: return max_length - rng_() % std::min<std::size_t>(max_length + 1, 40);
    }
  }

  void append(std::u16string& s, int pool) {
    static const char16_t replaced[] = u"\"&<>'\\ -_.~%=+/";
    static const char16_t high1252[] = u"\u20ac\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152"
                                       u"\u017d\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a"
                                       u"\u0153\u017e\u0178\u2028\u2029";
    switch (pool) {
      case 0: s.push_back(static_cast<char16_t>(0x20 + rng_() % 0x60)); break;
      case 1: s.push_back(replaced[rng_() % (sizeof replaced / sizeof replaced[0] - 1)]); break;
      case 2: {
        char16_t c = static_cast<char16_t>(rng_() % 0x20);
        if (c == 0 && !o_.nul) c = u'\t';
        s.push_back(rng_() % 8 == 0 ? char16_t{0x7F} : c);
        break;
      }
      case 3: s.append(rng_() % 2 ? u"\u00c2\u00a0" : u"\u00c2"); break;
      case 4: s.push_back(static_cast<char16_t>(0x80 + rng_() % 0x80)); break;
      case 5: s.push_back(high1252[rng_() % (sizeof high1252 / sizeof high1252[0] - 1)]); break;
      case 6: s.push_back(static_cast<char16_t>(0x100 + rng_() % 0xD700)); break;
      default:
        if (!o_.surrogates) s.push_back(static_cast<char16_t>(0xE000 + rng_() % 0x2000));
        else if (rng_() % 2) s.append({static_cast<char16_t>(0xD800 + rng_() % 0x400), static_cast<char16_t>(0xDC00 + rng_() % 0x400)});
        else s.push_back(static_cast<char16_t>(0xD800 + rng_() % 0x800));
        break;
    }
  }

  std::mt19937 rng_;
  RandomTextOptions o_;
};

}  // namespace brenmoor254::testing
