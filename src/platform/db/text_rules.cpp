#include "platform/db/text_rules.h"

#include <array>
#include <vector>

#include "platform/text/utf8.h"

namespace brenmoor254::db::text_rules {

namespace {

constexpr char32_t kEscapedByte = 0xDC00;  // a byte that is no UTF-8: 0xDC00 + byte

// The lower-case letter of c, c itself when it has none. Never maps a non-ASCII letter to an
// ASCII one (the index range of low_bound relies on it).
char32_t fold(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (c < 0x100) return (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? c + 32 : c;
  if (c < 0x180) {
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (c % 2 == 0) ? c + 1 : c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
    if (c == 0x178) return 0xFF;
    return c;
  }
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

char32_t unfold(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  if (c < 0x100) {
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c == 0xFF) return 0x178;
    return c;
  }
  if (c < 0x180) {
    if ((c >= 0x101 && c <= 0x137) || (c >= 0x14B && c <= 0x177)) return (c % 2 == 1) ? c - 1 : c;
    if ((c >= 0x13A && c <= 0x148) || (c >= 0x17A && c <= 0x17E)) return (c % 2 == 0) ? c - 1 : c;
    return c;
  }
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  return c;
}

// The letter (0 = a ... 25 = z, 26 = thorn) and variant of a folded Latin letter, or -1.
int latin_letter(char32_t c, int& variant) {
  variant = 0;
  if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a');
  // Latin-1 letters, in order after their plain letter
  struct Entry { char32_t code; char letter; uint8_t variant; };
  static constexpr std::array<Entry, 32> latin1 = {{
      {0xE0, 'a', 1}, {0xE1, 'a', 2}, {0xE2, 'a', 3}, {0xE3, 'a', 4}, {0xE4, 'a', 5}, {0xE5, 'a', 6},
      {0xE6, 'a', 7}, {0xE7, 'c', 1}, {0xE8, 'e', 1}, {0xE9, 'e', 2}, {0xEA, 'e', 3}, {0xEB, 'e', 4},
      {0xEC, 'i', 1}, {0xED, 'i', 2}, {0xEE, 'i', 3}, {0xEF, 'i', 4}, {0xF0, 'd', 1}, {0xF1, 'n', 1},
      {0xF2, 'o', 1}, {0xF3, 'o', 2}, {0xF4, 'o', 3}, {0xF5, 'o', 4}, {0xF6, 'o', 5}, {0xF8, 'o', 6},
      {0xF9, 'u', 1}, {0xFA, 'u', 2}, {0xFB, 'u', 3}, {0xFC, 'u', 4}, {0xFD, 'y', 1}, {0xFF, 'y', 2},
      {0xDF, 's', 2}, {0x192, 'f', 1},
  }};
  if (c == 0xFE) return 26;
  for (const Entry& e : latin1)
    if (e.code == c) {
      variant = e.variant;
      return e.letter - 'a';
    }
  if (c >= 0x100 && c < 0x180) {
    // Latin Extended-A: the plain letter of each run of code points
    struct Run { char32_t last; char letter; };
    static constexpr std::array<Run, 21> runs = {{
        {0x105, 'a'}, {0x10D, 'c'}, {0x111, 'd'}, {0x11B, 'e'}, {0x123, 'g'}, {0x127, 'h'}, {0x133, 'i'},
        {0x135, 'j'}, {0x138, 'k'}, {0x142, 'l'}, {0x14B, 'n'}, {0x153, 'o'}, {0x159, 'r'}, {0x161, 's'},
        {0x167, 't'}, {0x173, 'u'}, {0x175, 'w'}, {0x178, 'y'}, {0x17E, 'z'}, {0x17F, 's'}, {0x17F, 's'},
    }};
    for (const Run& r : runs)
      if (c <= r.last) {
        variant = 32 + static_cast<int>(c - 0x100);
        return r.letter - 'a';
      }
  }
  return -1;
}

// Code points of the Windows-1252 characters 0x80-0x9F, so that symbols sort by that code page.
int cp1252_code(char32_t c) {
  static constexpr std::array<char32_t, 32> high = {
      0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021, 0x2C6,  0x2030, 0x160,
      0x2039, 0x152,  0x8D,   0x17D,  0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};
  for (std::size_t i = 0; i < high.size(); ++i)
    if (high[i] == c) return static_cast<int>(0x80 + i);
  return -1;
}

// The sort weight of a character; equal weights for the two cases of a letter only.
uint32_t weight(char32_t c) {
  c = fold(c);
  if (c < 0x80) {
    if (c >= '0' && c <= '9') return 0x300 + (c - '0');
    if (c >= 'a' && c <= 'z') return 0x1000 + (c - 'a') * 256;
    return 0x100 + c;  // controls, blanks, punctuation
  }
  int variant = 0;
  const int letter = latin_letter(c, variant);
  if (letter >= 0) return 0x1000 + static_cast<uint32_t>(letter) * 256 + static_cast<uint32_t>(variant);
  if (c < 0x100) return 0x100 + c;  // Latin-1 symbols
  const int code = cp1252_code(c);
  if (code >= 0) return 0x100 + static_cast<uint32_t>(code);
  return 0x100000 + c;  // everything else by code point, after the Latin letters
}

std::array<uint32_t, 128> ascii_weights() {
  std::array<uint32_t, 128> w{};
  for (char32_t c = 0; c < 128; ++c) w[c] = weight(c);
  return w;
}

const std::array<uint32_t, 128>& ascii_table() {
  static const std::array<uint32_t, 128> t = ascii_weights();
  return t;
}

std::string_view without_trailing_blanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::vector<char32_t> code_points(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) out.push_back(next_code_point(s, i));
  return out;
}

bool same_letter(char32_t a, char32_t b) { return a == b || fold(a) == fold(b); }

// Matches a [set] at p[i] (just after "["); i is left after the "]". False when unclosed.
bool set_matches(const std::vector<char32_t>& p, std::size_t& i, char32_t c, bool& matched) {
  std::size_t k = i;
  bool negate = false;
  if (k < p.size() && p[k] == '^') {
    negate = true;
    ++k;
  }
  bool any = false;
  bool first = true;
  const uint32_t w = weight(c);
  while (k < p.size() && (p[k] != ']' || first)) {
    first = false;
    if (k + 2 < p.size() && p[k + 1] == '-' && p[k + 2] != ']') {
      if (weight(p[k]) <= w && w <= weight(p[k + 2])) any = true;
      k += 3;
    } else {
      if (same_letter(p[k], c)) any = true;
      ++k;
    }
  }
  if (k >= p.size()) return false;
  i = k + 1;
  matched = any != negate;
  return true;
}

// The pattern at p matches the whole of v: wildcards with backtracking to the last %.
bool match(const std::vector<char32_t>& v, std::size_t vn, const std::vector<char32_t>& p, char32_t escape) {
  std::size_t vi = 0, pi = 0;
  std::size_t star_p = std::string::npos, star_v = 0;
  while (vi < vn) {
    if (pi < p.size()) {
      const char32_t pc = p[pi];
      if (escape && pc == escape && pi + 1 < p.size()) {
        if (same_letter(p[pi + 1], v[vi])) {
          pi += 2;
          ++vi;
          continue;
        }
      } else if (pc == '%') {
        star_p = ++pi;
        star_v = vi;
        continue;
      } else if (pc == '_') {
        ++pi;
        ++vi;
        continue;
      } else if (pc == '[') {
        std::size_t k = pi + 1;
        bool matched = false;
        if (set_matches(p, k, v[vi], matched)) {
          if (matched) {
            pi = k;
            ++vi;
            continue;
          }
        } else if (same_letter('[', v[vi])) {  // an unclosed "[" is itself
          ++pi;
          ++vi;
          continue;
        }
      } else if (same_letter(pc, v[vi])) {
        ++pi;
        ++vi;
        continue;
      }
    }
    if (star_p == std::string::npos) return false;
    pi = star_p;
    vi = ++star_v;
  }
  while (pi < p.size() && p[pi] == '%') ++pi;
  return pi == p.size();
}

}  // namespace

char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  const std::size_t n = (b >= 0xC2 && b <= 0xDF) ? 1 : (b >= 0xE0 && b <= 0xEF) ? 2 : (b >= 0xF0 && b <= 0xF4) ? 3 : 0;
  if (n > 0 && i + n < s.size()) {
    char32_t c = b & (0x7F >> (n + 1));
    bool ok = true;
    for (std::size_t k = 1; k <= n && ok; ++k) {
      const auto cb = static_cast<unsigned char>(s[i + k]);
      ok = (cb & 0xC0) == 0x80;
      c = (c << 6) | (cb & 0x3F);
    }
    if (ok && !(n == 2 && c < 0x800) && !(n == 3 && (c < 0x10000 || c > 0x10FFFF)) && !(c >= 0xD800 && c <= 0xDFFF)) {
      i += n + 1;
      return c;
    }
  }
  ++i;
  return kEscapedByte + b;
}

void append_utf8(std::string& out, char32_t c) {
  if (c >= kEscapedByte + 0x80 && c <= kEscapedByte + 0xFF)
    out += static_cast<char>(c - kEscapedByte);
  else
    text::append_code_point(out, c);
}

int compare(std::string_view a, std::string_view b) {
  a = without_trailing_blanks(a);
  b = without_trailing_blanks(b);
  if (a == b) return 0;
  const auto& table = ascii_table();
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
    uint32_t wa, wb;
    if (ca < 0x80 && cb < 0x80) {
      wa = table[ca];
      wb = table[cb];
      ++i;
      ++j;
    } else {
      wa = weight(next_code_point(a, i));
      wb = weight(next_code_point(b, j));
    }
    if (wa != wb) return wa < wb ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

bool equal(std::string_view a, std::string_view b) { return compare(a, b) == 0; }

bool like(std::string_view value, std::string_view pattern, char32_t escape) {
  const std::vector<char32_t> v = code_points(value);
  const std::vector<char32_t> p = code_points(pattern);
  std::size_t blanks = 0;
  while (blanks < v.size() && v[v.size() - 1 - blanks] == ' ') ++blanks;
  // the value's trailing blanks do not count: without them, or with as many as the pattern takes
  const std::size_t tries = std::min<std::size_t>(blanks, 64);
  for (std::size_t kept = 0; kept <= tries; ++kept)
    if (match(v, v.size() - blanks + kept, p, escape)) return true;
  return blanks > tries && match(v, v.size(), p, escape);
}

std::string upper(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) append_utf8(out, unfold(next_code_point(s, i)));
  return out;
}

std::string lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) append_utf8(out, fold(next_code_point(s, i)));
  return out;
}

int64_t find(std::string_view needle, std::string_view s, int64_t start) {
  const std::vector<char32_t> n = code_points(needle), h = code_points(s);
  if (n.empty()) return 0;
  if (start < 1) start = 1;
  for (std::size_t i = static_cast<std::size_t>(start - 1); i + n.size() <= h.size(); ++i) {
    std::size_t k = 0;
    while (k < n.size() && same_letter(n[k], h[i + k])) ++k;
    if (k == n.size()) return static_cast<int64_t>(i + 1);
  }
  return 0;
}

std::string replace(std::string_view s, std::string_view find_text, std::string_view with) {
  const std::vector<char32_t> n = code_points(find_text), h = code_points(s);
  if (n.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < h.size();) {
    std::size_t k = 0;
    if (i + n.size() <= h.size())
      while (k < n.size() && same_letter(n[k], h[i + k])) ++k;
    if (k == n.size() && !n.empty()) {
      out.append(with);
      i += n.size();
    } else {
      append_utf8(out, h[i]);
      ++i;
    }
  }
  return out;
}

int64_t pattern_index(std::string_view pattern, std::string_view s) {
  const std::vector<char32_t> h = code_points(s);
  std::vector<char32_t> p = code_points(pattern);
  if (p.empty() || p.front() != '%') return match(h, h.size(), p, 0) ? 1 : 0;
  while (!p.empty() && p.front() == '%') p.erase(p.begin());
  for (std::size_t i = 0; i <= h.size(); ++i) {
    const std::vector<char32_t> rest(h.begin() + static_cast<std::ptrdiff_t>(i), h.end());
    if (match(rest, rest.size(), p, 0)) return i < h.size() || p.empty() ? static_cast<int64_t>(i + 1) : 0;
  }
  return 0;
}

std::string low_bound(std::string_view value) {
  value = without_trailing_blanks(value);
  std::size_t n = 0;
  while (n < value.size() && static_cast<unsigned char>(value[n]) < 0x80 && value[n] != '\0') ++n;
  return std::string(value.substr(0, n));
}

std::string high_bound(std::string_view value) {
  value = without_trailing_blanks(value);
  std::size_t n = 0;
  while (n < value.size() && static_cast<unsigned char>(value[n]) < 0x80 && value[n] != '\0') ++n;
  if (n == value.size()) return std::string(value) + " !";
  for (std::size_t i = n; i < value.size(); ++i)
    if (static_cast<unsigned char>(value[i]) >= 0xF5 || value[i] == '\0') return {};
  return std::string(value.substr(0, n)) + "\xF5";
}

}  // namespace brenmoor254::db::text_rules
