#include "platform/db/sql_datetime.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "platform/db/tsql_lexer.h"
#include "platform/text/dates.h"

namespace brenmoor254::db::detail {

namespace {

constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 12> kMonthNames = {"january", "february", "march",     "april",
                                                     "may",     "june",     "july",      "august",
                                                     "september", "october", "november", "december"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int days_in_month(int y, int m) {
  static constexpr int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : d[m - 1];
}

bool valid_date(const DateTimeParts& p) {
  return p.year >= 1 && p.year <= 9999 && p.month >= 1 && p.month <= 12 && p.day >= 1 &&
         p.day <= days_in_month(p.year, p.month);
}

struct Cursor {
  std::string_view s;
  std::size_t i = 0;
  bool done() const { return i >= s.size(); }
  char peek() const { return i < s.size() ? s[i] : '\0'; }
  void skip_blanks() { while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i; }
  // Reads 1..max digits; returns the count read.
  int digits(int& value, int max = 9) {
    int n = 0;
    value = 0;
    while (i < s.size() && is_digit(s[i]) && n < max) { value = value * 10 + (s[i] - '0'); ++i; ++n; }
    return n;
  }
  std::string_view word() {
    const std::size_t b = i;
    while (i < s.size() && is_alpha(s[i])) ++i;
    return s.substr(b, i - b);
  }
};

int month_of(std::string_view w) {
  if (w.size() < 3) return 0;
  for (int m = 0; m < 12; ++m) {
    const std::string_view full = kMonthNames[m];
    if (iequals_ascii(w, full) || iequals_ascii(w, full.substr(0, 3)) ||
        (m == 8 && iequals_ascii(w, "sept")))
      return m + 1;
  }
  return 0;
}

int two_digit_year(int y, int ndigits) {
  if (ndigits > 2) return y;
  return y < 50 ? 2000 + y : 1900 + y;
}

// hh:mm[:ss[.fff]] [AM|PM] at the cursor; false when malformed.
bool parse_time(Cursor& c, DateTimeParts& p) {
  int h = 0, mi = 0, sec = 0, ms = 0;
  if (c.digits(h, 2) == 0) return false;
  if (c.peek() != ':') return false;
  ++c.i;
  if (c.digits(mi, 2) != 2) return false;
  if (c.peek() == ':') {
    ++c.i;
    if (c.digits(sec, 2) != 2) return false;
    if (c.peek() == '.' || c.peek() == ':') {
      ++c.i;
      int frac = 0;
      const int n = c.digits(frac, 9);
      if (n == 0) return false;
      // keep milliseconds
      int scaled = frac;
      for (int k = n; k < 3; ++k) scaled *= 10;
      for (int k = n; k > 3; --k) scaled /= 10;
      ms = scaled;
    }
  }
  c.skip_blanks();
  if (is_alpha(c.peek())) {
    const std::string_view w = c.word();
    if (iequals_ascii(w, "pm")) {
      if (h < 1 || h > 12) return false;
      if (h != 12) h += 12;
    } else if (iequals_ascii(w, "am")) {
      if (h < 1 || h > 12) return false;
      if (h == 12) h = 0;
    } else {
      return false;
    }
  }
  if (h > 23 || mi > 59 || sec > 59) return false;
  p.hour = h;
  p.minute = mi;
  p.second = sec;
  p.millisecond = ms;
  return true;
}

bool finish(Cursor& c, DateTimeParts& p, bool allow_t) {
  c.skip_blanks();
  if (c.done()) return true;
  if (allow_t && (c.peek() == 'T' || c.peek() == 't')) ++c.i;
  if (!parse_time(c, p)) return false;
  c.skip_blanks();
  return c.done();
}

}  // namespace

namespace {

std::optional<DateTimeParts> parse_parts(std::string_view text, DateOrder order) {
  Cursor c{text};
  c.skip_blanks();
  DateTimeParts p;
  if (c.done()) return p;  // SQL Server reads the empty text as 1 January 1900
  const std::size_t start = c.i;
  if (is_alpha(c.peek())) {
    // Mon dd[,] yyyy
    const int m = month_of(c.word());
    if (m == 0) return std::nullopt;
    c.skip_blanks();
    int d = 0, y = 0;
    const std::size_t after_month = c.i;
    if (c.digits(y, 9) == 4) {
      // Mon yyyy [dd]: the day is the first of the month unless one follows
      p.year = y;
      p.month = m;
      c.skip_blanks();
      const std::size_t at = c.i;
      if (c.digits(d, 2) > 0 && c.peek() != ':') {
        p.day = d;
      } else {
        c.i = at;
      }
      if (!valid_date(p) || !finish(c, p, false)) return std::nullopt;
      return p;
    }
    c.i = after_month;
    y = 0;
    if (c.digits(d, 2) == 0) return std::nullopt;
    if (c.peek() == ',') ++c.i;
    c.skip_blanks();
    const int yn = c.digits(y, 4);
    if (yn != 2 && yn != 4) return std::nullopt;
    p.year = two_digit_year(y, yn);
    p.month = m;
    p.day = d;
    if (!valid_date(p) || !finish(c, p, false)) return std::nullopt;
    return p;
  }
  int a = 0;
  const int an = c.digits(a, 9);
  if (an == 0) return std::nullopt;
  const char sep = c.peek();
  if (sep == ':') {
    c.i = start;
    if (!finish(c, p, false)) return std::nullopt;
    return p;
  }
  if (an == 8 && (c.done() || sep == ' ' || sep == 'T')) {
    p.year = a / 10000;
    p.month = a / 100 % 100;
    p.day = a % 100;
    if (!valid_date(p) || !finish(c, p, true)) return std::nullopt;
    return p;
  }
  if (an == 4 && (sep == '-' || sep == '/' || sep == '.')) {
    // yyyy-mm-dd
    ++c.i;
    int m = 0, d = 0;
    if (c.digits(m, 2) == 0 || c.peek() != sep) return std::nullopt;
    ++c.i;
    if (c.digits(d, 2) == 0) return std::nullopt;
    p.year = a;
    p.month = m;
    p.day = d;
    if (!valid_date(p) || !finish(c, p, true)) return std::nullopt;
    return p;
  }
  if (an > 2) return std::nullopt;
  if (order == DateOrder::Ymd && (sep == '/' || sep == '-' || sep == '.')) {
    // yy/mm/dd of the styles 11 and 111
    ++c.i;
    int m = 0, d = 0;
    if (c.digits(m, 2) == 0 || c.peek() != sep) return std::nullopt;
    ++c.i;
    if (c.digits(d, 2) == 0) return std::nullopt;
    p.year = two_digit_year(a, an);
    p.month = m;
    p.day = d;
    if (!valid_date(p) || !finish(c, p, false)) return std::nullopt;
    return p;
  }
  if (sep == '/' || sep == '-' || sep == '.' || sep == ' ') {
    ++c.i;
    if (sep == ' ') c.skip_blanks();
    int m = 0;
    const bool month_word = is_alpha(c.peek());
    if (month_word) {
      m = month_of(c.word());
      if (m == 0) return std::nullopt;
    } else {
      if (sep == ' ') return std::nullopt;
      if (c.digits(m, 2) == 0) return std::nullopt;
    }
    char sep2 = c.peek();
    if (sep2 == sep || (sep == ' ' && sep2 == ' ') || (sep == '-' && sep2 == '-')) {
      ++c.i;
      if (sep2 == ' ') c.skip_blanks();
    } else {
      return std::nullopt;
    }
    int y = 0;
    const int yn = c.digits(y, 4);
    if (yn != 2 && yn != 4) return std::nullopt;
    p.year = two_digit_year(y, yn);
    p.month = m;
    p.day = a;
    // mdy: the first number is the month, unless the month was written as a word
    if (order == DateOrder::Mdy && !month_word) {
      p.month = a;
      p.day = m;
    }
    if (!valid_date(p) || !finish(c, p, false)) return std::nullopt;
    return p;
  }
  return std::nullopt;
}

}  // namespace

std::optional<DateTimeParts> parse_sql_datetime(std::string_view text, DateOrder order, bool* out_of_range) {
  if (out_of_range) *out_of_range = false;
  std::optional<DateTimeParts> p = parse_parts(text, order);
  if (!p) return p;
  const SqlDatetime d = to_sql(*p);
  if (p->year < 1753 || !in_range(d)) {
    if (out_of_range) *out_of_range = true;
    return std::nullopt;
  }
  return from_sql(d);
}

std::optional<DateTimeParts> parse_iso_datetime(std::string_view s) {
  auto num = [&](std::size_t pos, std::size_t len, int& out) {
    if (pos + len > s.size()) return false;
    out = 0;
    for (std::size_t k = pos; k < pos + len; ++k) {
      if (!is_digit(s[k])) return false;
      out = out * 10 + (s[k] - '0');
    }
    return true;
  };
  DateTimeParts p;
  if (s.size() < 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  if (!num(0, 4, p.year) || !num(5, 2, p.month) || !num(8, 2, p.day)) return std::nullopt;
  if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > days_in_month(p.year, p.month)) return std::nullopt;
  if (s.size() == 10) return p;
  if (s[10] != ' ' && s[10] != 'T') return std::nullopt;
  if (s.size() < 16 || s[13] != ':' || !num(11, 2, p.hour) || !num(14, 2, p.minute)) return std::nullopt;
  if (s.size() > 16) {
    if (s[16] != ':' || !num(17, 2, p.second)) return std::nullopt;
    if (s.size() > 19) {
      if (s[19] != '.' || s.size() < 21) return std::nullopt;
      int frac = 0;
      const std::size_t n = std::min<std::size_t>(s.size() - 20, 3);
      if (!num(20, n, frac)) return std::nullopt;
      for (std::size_t k = n; k < 3; ++k) frac *= 10;
      p.millisecond = frac;
      for (std::size_t k = 20 + n; k < s.size(); ++k)
        if (!is_digit(s[k])) return std::nullopt;
    }
  }
  if (p.hour > 23 || p.minute > 59 || p.second > 59) return std::nullopt;
  return p;
}

std::string format_iso(const DateTimeParts& p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.year, p.month, p.day, p.hour, p.minute,
                p.second, p.millisecond);
  return buf;
}

std::optional<std::string> format_style(const DateTimeParts& p, int style) {
  char buf[48];
  const char* mon = kMonths[p.month - 1];
  const int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
  const char* ampm = p.hour < 12 ? "AM" : "PM";
  // styles below 100 write the year with two digits, except the ones SQL Server always writes whole
  const bool century = style >= 100 || style == 0 || style == 9 || style == 13 || style == 20 || style == 21 ||
                       style == 23;
  const int y = century ? p.year : p.year % 100;
  const int yw = century ? 4 : 2;
  const bool long_form = (style >= 100 && style <= 114) || style == 120 || style == 121;
  switch (long_form ? style - 100 : style) {
    case 0: std::snprintf(buf, sizeof buf, "%s %2d %04d %2d:%02d%s", mon, p.day, p.year, h12, p.minute, ampm); break;
    case 1: std::snprintf(buf, sizeof buf, "%02d/%02d/%0*d", p.month, p.day, yw, y); break;
    case 2: std::snprintf(buf, sizeof buf, "%0*d.%02d.%02d", yw, y, p.month, p.day); break;
    case 3: std::snprintf(buf, sizeof buf, "%02d/%02d/%0*d", p.day, p.month, yw, y); break;
    case 4: std::snprintf(buf, sizeof buf, "%02d.%02d.%0*d", p.day, p.month, yw, y); break;
    case 5: std::snprintf(buf, sizeof buf, "%02d-%02d-%0*d", p.day, p.month, yw, y); break;
    case 6: std::snprintf(buf, sizeof buf, "%02d %s %0*d", p.day, mon, yw, y); break;
    case 7: std::snprintf(buf, sizeof buf, "%s %02d, %0*d", mon, p.day, yw, y); break;
    case 8:
    case 24: std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", p.hour, p.minute, p.second); break;
    case 9:
      std::snprintf(buf, sizeof buf, "%s %2d %04d %2d:%02d:%02d:%03d%s", mon, p.day, p.year, h12, p.minute, p.second,
                    p.millisecond, ampm);
      break;
    case 10: std::snprintf(buf, sizeof buf, "%02d-%02d-%0*d", p.month, p.day, yw, y); break;
    case 11: std::snprintf(buf, sizeof buf, "%0*d/%02d/%02d", yw, y, p.month, p.day); break;
    case 12: std::snprintf(buf, sizeof buf, "%0*d%02d%02d", yw, y, p.month, p.day); break;
    case 13:
      std::snprintf(buf, sizeof buf, "%02d %s %04d %02d:%02d:%02d:%03d", p.day, mon, p.year, p.hour, p.minute, p.second,
                    p.millisecond);
      break;
    case 14: std::snprintf(buf, sizeof buf, "%02d:%02d:%02d:%03d", p.hour, p.minute, p.second, p.millisecond); break;
    case 20:
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
      break;
    case 21: return format_iso(p);
    case 23: std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day); break;
    case 126:
    case 127:
      // the milliseconds only when there are any
      if (p.millisecond)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", p.year, p.month, p.day, p.hour, p.minute,
                      p.second, p.millisecond);
      else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                      p.second);
      break;
    default: return std::nullopt;
  }
  return std::string(buf);
}

DateOrder order_of_style(int style) {
  switch (style % 100) {
    case 1:
    case 7:
    case 10: return DateOrder::Mdy;
    case 2:
    case 11:
    case 12: return DateOrder::Ymd;
    default: return DateOrder::Dmy;
  }
}

namespace {

constexpr int64_t kDays1900To1970 = 25567;

// Days since 1 January 1900 of a civil date, and back.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) { return text::days_from_civil(y, m, d) + kDays1900To1970; }
void civil_from_days(int64_t z, int& y, int& m, int& d) { text::civil_from_days(z - kDays1900To1970, y, m, d); }

constexpr int64_t kFirstDay = -53690;   // 1753-01-01
constexpr int64_t kLastDay = 2958463;   // 9999-12-31

constexpr std::array<const char*, 7> kDayNames = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                                  "Friday", "Saturday", "Sunday"};
constexpr std::array<const char*, 12> kLongMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                     "July",    "August",   "September", "October", "November", "December"};

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// 1 for Monday ... 7 for Sunday (1 January 1900 was a Monday).
int64_t weekday(int64_t days) {
  int64_t r = days % 7;
  if (r < 0) r += 7;
  return r + 1;
}

std::optional<SqlDatetime> checked(SqlDatetime d) {
  if (!in_range(d)) return std::nullopt;
  return d;
}

}  // namespace

SqlDatetime to_sql(const DateTimeParts& p) {
  SqlDatetime d;
  d.days = days_from_civil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day));
  const int64_t seconds = p.hour * 3600 + p.minute * 60 + p.second;
  // milliseconds to steps of 1/300 s, halves up: .999 is the next second, .995 to .998 are .997
  d.ticks = seconds * 300 + (p.millisecond * 3 + 5) / 10;
  if (d.ticks >= kTicksPerDay) {
    d.ticks -= kTicksPerDay;
    ++d.days;
  }
  return d;
}

DateTimeParts from_sql(SqlDatetime d) {
  DateTimeParts p;
  civil_from_days(d.days, p.year, p.month, p.day);
  const int64_t seconds = d.ticks / 300;
  p.hour = static_cast<int>(seconds / 3600);
  p.minute = static_cast<int>(seconds / 60 % 60);
  p.second = static_cast<int>(seconds % 60);
  p.millisecond = static_cast<int>((d.ticks % 300 * 10 + 1) / 3);
  return p;
}

bool in_range(SqlDatetime d) { return d.days >= kFirstDay && d.days <= kLastDay && d.ticks >= 0 && d.ticks < kTicksPerDay; }

SqlDatetime from_number(double days) {
  SqlDatetime d;
  const double whole = std::floor(days);
  d.days = static_cast<int64_t>(whole);
  d.ticks = static_cast<int64_t>(std::llround((days - whole) * static_cast<double>(kTicksPerDay)));
  if (d.ticks >= kTicksPerDay) {
    d.ticks -= kTicksPerDay;
    ++d.days;
  }
  return d;
}

double to_number(SqlDatetime d) { return static_cast<double>(d.days) + static_cast<double>(d.ticks) / kTicksPerDay; }

std::optional<SqlDatetime> date_add(std::string_view part, int64_t n, SqlDatetime d) {
  if (n > 100000000000LL || n < -100000000000LL) return std::nullopt;
  if (part == "year" || part == "quarter" || part == "month") {
    DateTimeParts p = from_sql(d);
    const int64_t months = part == "year" ? n * 12 : part == "quarter" ? n * 3 : n;
    int64_t total = static_cast<int64_t>(p.year) * 12 + (p.month - 1) + months;
    const int64_t year = floor_div(total, 12);
    if (year < 1753 || year > 9999) return std::nullopt;
    p.year = static_cast<int>(year);
    p.month = static_cast<int>(total - year * 12) + 1;
    p.day = std::min(p.day, days_in_month(p.year, p.month));  // 31 January + 1 month is 28/29 February
    SqlDatetime r = d;
    r.days = days_from_civil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day));
    return checked(r);
  }
  int64_t ticks = 0;
  if (part == "day" || part == "dayofyear" || part == "weekday") ticks = n * kTicksPerDay;
  else if (part == "week") ticks = n * 7 * kTicksPerDay;
  else if (part == "hour") ticks = n * 3600 * 300;
  else if (part == "minute") ticks = n * 60 * 300;
  else if (part == "second") ticks = n * 300;
  else if (part == "millisecond") ticks = (n * 3 + (n >= 0 ? 5 : -5)) / 10;
  else return std::nullopt;
  const int64_t total = d.ticks + ticks;
  SqlDatetime r;
  r.days = d.days + floor_div(total, kTicksPerDay);
  r.ticks = total - floor_div(total, kTicksPerDay) * kTicksPerDay;
  return checked(r);
}

std::optional<int64_t> date_diff(std::string_view part, SqlDatetime a, SqlDatetime b) {
  const DateTimeParts x = from_sql(a), y = from_sql(b);
  int64_t r = 0;
  if (part == "year") r = y.year - x.year;
  else if (part == "quarter") r = (y.year * 4 + (y.month - 1) / 3) - (x.year * 4 + (x.month - 1) / 3);
  else if (part == "month") r = (y.year * 12 + y.month) - (x.year * 12 + x.month);
  else if (part == "day" || part == "dayofyear" || part == "weekday") r = b.days - a.days;
  else if (part == "week") r = floor_div(b.days + 1, 7) - floor_div(a.days + 1, 7);  // Sundays crossed
  else if (part == "hour") r = (b.days * 24 + b.ticks / (3600 * 300)) - (a.days * 24 + a.ticks / (3600 * 300));
  else if (part == "minute") r = (b.days * 1440 + b.ticks / (60 * 300)) - (a.days * 1440 + a.ticks / (60 * 300));
  else if (part == "second") r = (b.days * 86400 + b.ticks / 300) - (a.days * 86400 + a.ticks / 300);
  else if (part == "millisecond")
    r = (b.days * 86400000 + (b.ticks * 10 + 1) / 3) - (a.days * 86400000 + (a.ticks * 10 + 1) / 3);
  else return std::nullopt;
  if (r > 2147483647LL || r < -2147483648LL) return std::nullopt;
  return r;
}

int64_t date_part(std::string_view part, SqlDatetime d) {
  const DateTimeParts p = from_sql(d);
  if (part == "year") return p.year;
  if (part == "quarter") return (p.month - 1) / 3 + 1;
  if (part == "month") return p.month;
  if (part == "day") return p.day;
  const int64_t jan1 = days_from_civil(p.year, 1, 1);
  if (part == "dayofyear") return d.days - jan1 + 1;
  if (part == "weekday") return weekday(d.days);
  if (part == "week") return (d.days - jan1 + weekday(jan1) - 1) / 7 + 1;
  if (part == "hour") return p.hour;
  if (part == "minute") return p.minute;
  if (part == "second") return p.second;
  if (part == "millisecond") return p.millisecond;
  return 0;
}

std::string date_name(std::string_view part, SqlDatetime d) {
  if (part == "month") return kLongMonths[static_cast<std::size_t>(from_sql(d).month - 1)];
  if (part == "weekday") return kDayNames[static_cast<std::size_t>(weekday(d.days) - 1)];
  return std::to_string(date_part(part, d));
}

}  // namespace brenmoor254::db::detail
