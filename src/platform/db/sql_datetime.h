#pragma once
// Date and time texts of the embedded engine. Datetime columns hold ISO text
// "YYYY-MM-DD HH:MM:SS.mmm"; literals written into them are read in the forms SQL Server accepts
// (with the British day-month order of the server):
//   yyyy-mm-dd, yyyy-mm-ddThh:mm..., yyyymmdd, dd/mm/yyyy, dd-mm-yyyy, dd.mm.yyyy (two-digit years:
//   00-49 are 20xx, 50-99 19xx), dd Mon yyyy, dd-Mon-yyyy, Mon dd yyyy, Mon yyyy [dd] (English month names or
//   their three-letter forms, any case), each optionally followed by hh:mm[:ss[.fff]] [AM|PM];
//   a time alone (on 1 January 1900); the empty text (1 January 1900).
#include <optional>
#include <string>
#include <string_view>

namespace brenmoor254::db::detail {

struct DateTimeParts {
  int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};

std::optional<DateTimeParts> parse_sql_datetime(std::string_view text);
// The stored form only ("YYYY-MM-DD[ HH:MM[:SS[.fff]]]"), quickly.
std::optional<DateTimeParts> parse_iso_datetime(std::string_view text);
std::string format_iso(const DateTimeParts& p);
// Text of CONVERT(varchar, date, style) for the usual styles (0/100, 101, 103-108, 110, 112, 113,
// 120, 121, 23); other styles give the ISO text.
std::string format_style(const DateTimeParts& p, int style);

}  // namespace brenmoor254::db::detail
