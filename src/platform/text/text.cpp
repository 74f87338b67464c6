#include "platform/text/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace brenmoor254::text {

// ---- UTF-8

namespace {

// How many units at the start of p..p+n are ASCII, eight bytes of units at a time.
template <class Unit>
std::size_t ascii_units(const Unit* p, std::size_t n) {
  using Bits = std::make_unsigned_t<Unit>;
  constexpr std::size_t per_word = sizeof(uint64_t) / sizeof(Unit);
  // the bits above 0x7F of every unit of a word
  constexpr uint64_t above = [] {
    uint64_t m = 0;
    for (std::size_t k = 0; k < per_word; ++k) m |= uint64_t{static_cast<Bits>(~Bits{0x7F})} << (8 * sizeof(Unit) * k);
    return m;
  }();
  std::size_t i = 0;
  for (; i + per_word <= n; i += per_word) {
    uint64_t units;
    std::memcpy(&units, p + i, sizeof units);
    if ((units & above) != 0) break;
  }
  while (i < n && static_cast<Bits>(p[i]) < 0x80) ++i;
  return i;
}

}  // namespace

std::size_t ascii_prefix(std::u16string_view s) { return ascii_units(s.data(), s.size()); }

std::size_t ascii_prefix(std::string_view s) { return ascii_units(s.data(), s.size()); }

std::string to_utf8(std::u16string_view s) {
  std::string out;
  // The ASCII start of the text (most often all of it) is narrowed in one loop.
  const std::size_t ascii = ascii_prefix(s);
  if (ascii == s.size()) return std::string(s.begin(), s.end());
  out.reserve(ascii + (s.size() - ascii) * 3);
  out.assign(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(ascii));
  for (std::size_t i = ascii; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {  // lone surrogates too (WTF-8)
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u16string from_utf8(std::string_view s) {
  // The ASCII start of the text (most often all of it) is widened in one loop.
  const std::size_t ascii = ascii_prefix(s);
  if (ascii == s.size()) return std::u16string(s.begin(), s.end());
  std::u16string out;
  out.reserve(s.size());
  out.assign(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(ascii));
  std::size_t i = ascii;
  auto cont = [&](std::size_t k) { return k < s.size() && (static_cast<uint8_t>(s[k]) & 0xC0) == 0x80; };
  while (i < s.size()) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    uint32_t c;
    std::size_t n;
    if (b < 0x80) { c = b; n = 1; }
    else if ((b & 0xE0) == 0xC0 && cont(i + 1)) { c = ((b & 0x1F) << 6) | (s[i + 1] & 0x3F); n = 2; if (c < 0x80) c = 0xFFFD; }
    else if ((b & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2)) {
      c = ((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F); n = 3;
      if (c < 0x800) c = 0xFFFD;
    } else if ((b & 0xF8) == 0xF0 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      c = ((b & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F); n = 4;
      if (c < 0x10000 || c > 0x10FFFF) c = 0xFFFD;
    } else { c = 0xFFFD; n = 1; }
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += n;
  }
  return out;
}

std::u16string u16(std::string_view s) { return from_utf8(s); }

// ---- Windows-1252

namespace {
// Characters of codes 0x80..0x9F; the five undefined codes map to the control character itself.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int ansi_code(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c) return 0x80 + i;
  return -1;
}
}  // namespace

uint8_t to_ansi(char16_t c) {
  int code = ansi_code(c);
  return static_cast<uint8_t>(code < 0 ? '?' : code);
}
bool has_ansi(char16_t c) { return ansi_code(c) >= 0; }
char16_t from_ansi(uint8_t code) { return (code >= 0x80 && code < 0xA0) ? kHigh[code - 0x80] : code; }

std::string to_ansi_bytes(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char16_t c : s) out.push_back(static_cast<char>(to_ansi(c)));
  return out;
}

std::u16string from_ansi_bytes(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (char b : bytes) out.push_back(from_ansi(static_cast<uint8_t>(b)));
  return out;
}

// ---- Case

char16_t lower(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? c + 32 : c;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  if (c >= 0x100 && c <= 0x17F) {
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
    if (c == 0x178) return 0xFF;
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    return (c % 2 == 0) ? c + 1 : c;
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

char16_t upper(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? c - 32 : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 0) ? c - 1 : c;
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F || c == 0x178) return c;
    return (c % 2 == 1) ? c - 1 : c;
  }
  if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return c - 32;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  return c;
}

std::u16string lcase(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = lower(c);
  return out;
}
std::u16string ucase(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = upper(c);
  return out;
}
std::u16string fold(std::u16string_view s) { return lcase(s); }
bool iequals(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && lower(a[i]) != lower(b[i])) return false;
  return true;
}

// ---- Trim and friends

std::u16string ltrim(std::u16string_view s) {
  std::size_t b = 0;
  while (b < s.size() && s[b] == u' ') ++b;
  return std::u16string(s.substr(b));
}
std::u16string rtrim(std::u16string_view s) {
  std::size_t e = s.size();
  while (e > 0 && s[e - 1] == u' ') --e;
  return std::u16string(s.substr(0, e));
}
std::u16string trim(std::u16string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == u' ') ++b;
  while (e > b && s[e - 1] == u' ') --e;
  return std::u16string(s.substr(b, e - b));
}

std::u16string trim(std::u16string&& s) {
  const std::size_t end = s.find_last_not_of(u' ');
  if (end == std::u16string::npos) return {};
  s.erase(end + 1);
  s.erase(0, s.find_first_not_of(u' '));
  return std::move(s);
}

std::u16string replace_all(std::u16string_view s, std::u16string_view find, std::u16string_view with) {
  if (find.empty()) return std::u16string(s);
  std::u16string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = s.find(find, pos);
    if (hit == std::u16string_view::npos) break;
    out.append(s.substr(pos, hit - pos));
    out.append(with);
    pos = hit + find.size();
  }
  out.append(s.substr(pos));
  return out;
}

std::u16string ireplace_all(std::u16string_view s, std::u16string_view find, std::u16string_view with) {
  if (find.empty()) return std::u16string(s);
  const std::u16string ls = lcase(s), lf = lcase(find);
  std::u16string out;
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = ls.find(lf, pos);
    if (hit == std::u16string::npos) break;
    out.append(s.substr(pos, hit - pos));
    out.append(with);
    pos = hit + find.size();
  }
  out.append(s.substr(pos));
  return out;
}

bool contains(std::u16string_view s, std::u16string_view part) { return s.find(part) != std::u16string_view::npos; }
bool starts_with(std::u16string_view s, std::u16string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool istarts_with(std::u16string_view s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

std::size_t instr(std::u16string_view s, std::u16string_view find, std::size_t start) {
  if (start < 1) start = 1;
  if (start > s.size() + 1) return 0;
  std::size_t hit = s.find(find, start - 1);
  return hit == std::u16string_view::npos ? 0 : hit + 1;
}

std::u16string left(std::u16string_view s, std::size_t n) { return std::u16string(s.substr(0, std::min(n, s.size()))); }
std::u16string right(std::u16string_view s, std::size_t n) {
  n = std::min(n, s.size());
  return std::u16string(s.substr(s.size() - n));
}
std::u16string mid(std::u16string_view s, std::size_t start, std::size_t n) {
  if (start < 1) start = 1;
  if (start > s.size()) return u"";
  return std::u16string(s.substr(start - 1, n));
}

std::vector<std::u16string> split(std::u16string_view s, std::u16string_view delim) {
  std::vector<std::u16string> parts;
  if (delim.empty()) {
    parts.emplace_back(s);
    return parts;
  }
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = s.find(delim, pos);
    if (hit == std::u16string_view::npos) break;
    parts.emplace_back(s.substr(pos, hit - pos));
    pos = hit + delim.size();
  }
  parts.emplace_back(s.substr(pos));
  return parts;
}

std::u16string join(const std::vector<std::u16string>& parts, std::u16string_view delim) {
  std::u16string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.append(delim);
    out.append(parts[i]);
  }
  return out;
}

std::u16string decimal(int64_t n) { return u16(std::to_string(n)); }

std::u16string format_double(double x) {
  if (x == 0) return u"0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", x);
  // %G writes "1E+20" and "1.5E-05" as the language does, with no trailing point or zeros.
  return u16(buf);
}

}  // namespace brenmoor254::text
