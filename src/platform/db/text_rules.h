#pragma once
// How SQL Server's default collation SQL_Latin1_General_CP1_CI_AS treats texts (UTF-8 here):
// - letter case does not count, accents do: "Éclair" equals "éclair", differs from "Eclair";
// - order: control characters, punctuation and symbols, digits, then letters, each accented
//   letter right after its plain letter ("Éclair" sorts with the E words, before "F");
// - trailing blanks (U+0020) never count in a comparison, on either side;
// - LIKE: % and _, [set], [a-z] ranges and [^set], an optional escape character, letters matched
//   without regard to case; blanks after the end of the matched text do not count, those at the
//   end of the pattern do.
// The order of the symbols among themselves and of letters outside Western European scripts is
// by code point: SQL Server's tables were not at hand to copy.
#include <cstdint>
#include <string>
#include <string_view>

namespace brenmoor254::db::text_rules {

// <0, 0, >0 as a sorts before, with or after b.
int compare(std::string_view a, std::string_view b);
bool equal(std::string_view a, std::string_view b);

// a LIKE pattern [ESCAPE escape]; escape 0 for none.
bool like(std::string_view value, std::string_view pattern, char32_t escape = 0);

// UPPER and LOWER of non-ASCII letters as well.
std::string upper(std::string_view s);
std::string lower(std::string_view s);

// The position (1-based, in characters) of find in s at or after start, 0 when absent; letters
// compared without regard to case (CHARINDEX).
int64_t find(std::string_view find, std::string_view s, int64_t start = 1);
// Every occurrence of find replaced, letters compared without regard to case (REPLACE).
std::string replace(std::string_view s, std::string_view find, std::string_view with);
// PATINDEX: the position of the first match of %pattern% in s, 0 when none.
int64_t pattern_index(std::string_view pattern, std::string_view s);

// The bounds of the texts an index ordered without regard to ASCII case (SQLite's NOCASE) can
// hold that this collation takes for equal to value: every such text t has low <= t < high there.
std::string low_bound(std::string_view value);
std::string high_bound(std::string_view value);

// Code points of a UTF-8 text (a byte that is no valid UTF-8 is read as itself).
char32_t next_code_point(std::string_view s, std::size_t& i);
void append_utf8(std::string& out, char32_t c);

}  // namespace brenmoor254::db::text_rules
