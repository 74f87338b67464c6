#pragma once
// Dates: the automation date (days since 30 December 1899) and the date texts the server knows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/automation/variant.h"

namespace brenmoor254::text {

struct DateParts {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Days since 1 January 1970 of a civil date (proleptic Gregorian), and back.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d);
void civil_from_days(int64_t days, int& y, int& m, int& d);

automation::Date make_date(const DateParts& p);
DateParts split_date(automation::Date d);
// Weekday as VB's Weekday with Sunday first: 1 = Sunday .. 7 = Saturday.
int weekday(automation::Date d);
// The server's local time now.
automation::Date now_local();

// The one place that decides what text counts as a date. Recognised, each optionally followed by a
// time "hh:mm" or "hh:mm:ss" (24-hour, optional ".mmm" milliseconds):
//   dd/mm/yyyy  (the British short date of the server; d/m and two-digit years accepted,
//                years 00-29 are 2000-2029 and 30-99 are 1930-1999)
//   yyyy-mm-dd  (ISO; the time may also follow a "T")
//   dd Mon yyyy and dd-Mon-yyyy  (English month names or their three-letter forms, any case)
//   a time alone ("hh:mm[:ss]"), which is a time on 30 December 1899
// Surrounding blanks are ignored. Anything else, and impossible days such as 31/02/2024, is no date.
std::optional<automation::Date> parse_date(std::u16string_view text);

// dd/mm/yyyy
std::u16string format_short_date(automation::Date d);
// hh:mm:ss (24-hour)
std::u16string format_long_time(automation::Date d);
// CStr of a date: the short date, then " " and the long time when there is a time of day;
// a date that is only a time on the zero day gives the long time alone.
std::u16string format_date_variant(automation::Date d);
// yyyy-mm-dd hh:mm:ss.mmm as the embedded database stores datetimes.
std::u16string format_iso(automation::Date d, bool with_millis = true);
// dd Mon yyyy (convert(varchar, x, 106)).
std::u16string format_dd_mon_yyyy(automation::Date d);

}  // namespace brenmoor254::text
