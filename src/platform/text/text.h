#pragma once
// Text helpers: UTF-16 <-> UTF-8, the server's ANSI code page (Windows-1252), casing and the
// string functions pages know (Trim removes only U+0020).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brenmoor254::text {

// UTF-8 at the edges. A lone surrogate is written as its three-byte (WTF-8) form and read back,
// so every UTF-16 text survives the round trip; invalid UTF-8 bytes become U+FFFD.
std::string to_utf8(std::u16string_view s);
std::u16string from_utf8(std::string_view s);
// How many code units the text starts with that are ASCII (below U+0080).
std::size_t ascii_prefix(std::u16string_view s);
std::size_t ascii_prefix(std::string_view s);
// For literals and ASCII-only texts in C++ code.
std::u16string u16(std::string_view ascii_or_utf8);

// Windows-1252. to_ansi maps a character to its code 0..255; a character the code page lacks gives
// '?' (63), as the platform's conversion does. from_ansi is the reverse (0x81, 0x8D, 0x8F, 0x90 and
// 0x9D map to the control characters of the same value).
uint8_t to_ansi(char16_t c);
bool has_ansi(char16_t c);
char16_t from_ansi(uint8_t code);
std::string to_ansi_bytes(std::u16string_view s);
std::u16string from_ansi_bytes(std::string_view bytes);

// Letter case of the whole BMP's common scripts (Latin, Greek, Cyrillic).
char16_t lower(char16_t c);
char16_t upper(char16_t c);
std::u16string lcase(std::u16string_view s);
std::u16string ucase(std::u16string_view s);
bool iequals(std::u16string_view a, std::u16string_view b);
// Case-folded copy for use as a map key.
std::u16string fold(std::u16string_view s);

// Trim, LTrim and RTrim: only U+0020 is removed.
std::u16string trim(std::u16string_view s);
std::u16string trim(std::u16string&& s);  // the same, trimmed in place
std::u16string ltrim(std::u16string_view s);
std::u16string rtrim(std::u16string_view s);

// Replace every occurrence (binary comparison, left to right, non-overlapping).
std::u16string replace_all(std::u16string_view s, std::u16string_view find, std::u16string_view with);
// Same, ignoring letter case (the textual comparison of Replace).
std::u16string ireplace_all(std::u16string_view s, std::u16string_view find, std::u16string_view with);
bool contains(std::u16string_view s, std::u16string_view part);
bool starts_with(std::u16string_view s, std::u16string_view prefix);
bool istarts_with(std::u16string_view s, std::u16string_view prefix);
// InStr: 1-based position of the first occurrence at or after start (1-based), 0 when absent.
std::size_t instr(std::u16string_view s, std::u16string_view find, std::size_t start = 1);
// Left, Right, Mid (1-based start, counts clipped).
std::u16string left(std::u16string_view s, std::size_t n);
std::u16string right(std::u16string_view s, std::size_t n);
std::u16string mid(std::u16string_view s, std::size_t start, std::size_t n = std::u16string::npos);
// Split at every occurrence of the delimiter (an empty text gives one empty part, as Split does
// not: callers that need Split's "no parts" rule test for the empty text themselves).
std::vector<std::u16string> split(std::u16string_view s, std::u16string_view delim);
std::u16string join(const std::vector<std::u16string>& parts, std::u16string_view delim);

// Decimal text of an integer.
std::u16string decimal(int64_t n);
// Numbers as CStr writes them: up to 15 significant digits, "1E+20" for large exponents.
std::u16string format_double(double x);

inline constexpr std::u16string_view CRLF = u"\r\n";

}  // namespace brenmoor254::text
