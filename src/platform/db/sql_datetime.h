#pragma once
// Date and time texts of the embedded engine. Datetime columns hold ISO text
// "YYYY-MM-DD HH:MM:SS.mmm"; literals written into them are read in the forms SQL Server accepts
// (with the British day-month order of the server):
//   yyyy-mm-dd, yyyy-mm-ddThh:mm..., yyyymmdd, dd/mm/yyyy, dd-mm-yyyy, dd.mm.yyyy (two-digit years:
//   00-49 are 20xx, 50-99 19xx), dd Mon yyyy, dd-Mon-yyyy, Mon dd yyyy, Mon yyyy [dd] (English month names or
//   their three-letter forms, any case), each optionally followed by hh:mm[:ss[.fff]] [AM|PM];
//   a time alone (on 1 January 1900); the empty text (1 January 1900).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brenmoor254::db::detail {

struct DateTimeParts {
  int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// The order of day, month and year in a numeric date ("05/03/2026"): the server's British dmy, or
// the order a CONVERT style names (101 mdy, 103 dmy ...).
enum class DateOrder { Dmy, Mdy, Ymd };

// A text as SQL Server reads it for a datetime, rounded to the datetime's steps of 1/300 second;
// none when it is no date or lies outside 1 January 1753 to 31 December 9999 (out_of_range says
// which, when given).
std::optional<DateTimeParts> parse_sql_datetime(std::string_view text, DateOrder order = DateOrder::Dmy,
                                                bool* out_of_range = nullptr);
// The stored form only ("YYYY-MM-DD[ HH:MM[:SS[.fff]]]"), quickly.
std::optional<DateTimeParts> parse_iso_datetime(std::string_view text);
std::string format_iso(const DateTimeParts& p);
// Text of CONVERT(varchar, date, style): styles 0-14 and 100-114 (two-digit years below 100),
// 20/120, 21/121, 23, 24, 126 and 127; none for a style SQL Server does not have.
std::optional<std::string> format_style(const DateTimeParts& p, int style);
// The date order a CONVERT style reads a text with.
DateOrder order_of_style(int style);

// SQL Server's own form of a datetime: days since 1 January 1900 and 1/300 seconds since midnight.
struct SqlDatetime {
  int64_t days = 0;
  int64_t ticks = 0;
};
inline constexpr int64_t kTicksPerDay = 86400 * 300;
SqlDatetime to_sql(const DateTimeParts& p);  // milliseconds rounded to the nearest 1/300 s
DateTimeParts from_sql(SqlDatetime d);
// Within 1 January 1753 and 31 December 9999.
bool in_range(SqlDatetime d);
// A number of days since 1 January 1900 (the fraction the time of day) as a datetime.
SqlDatetime from_number(double days);
double to_number(SqlDatetime d);

// DATEADD, DATEDIFF, DATEPART and DATENAME for the canonical part names ("year", "quarter",
// "month", "dayofyear", "day", "week", "weekday", "hour", "minute", "second", "millisecond"). Weeks
// start on Monday (DATEFIRST 1 of British English); DATEDIFF(week) counts Sundays, as SQL Server
// does whatever the first day. None when the result is out of range.
std::optional<SqlDatetime> date_add(std::string_view part, int64_t n, SqlDatetime d);
std::optional<int64_t> date_diff(std::string_view part, SqlDatetime a, SqlDatetime b);
int64_t date_part(std::string_view part, SqlDatetime d);
std::string date_name(std::string_view part, SqlDatetime d);

}  // namespace brenmoor254::db::detail
