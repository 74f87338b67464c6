#include "platform/text/dates.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/text/text.h"

namespace brenmoor254::text {

using automation::Date;

int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civil_from_days(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

namespace {

const int64_t kEpoch = days_from_civil(1899, 12, 30);

int days_in_month(int y, int m) {
  static const int dm[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return dm[m - 1];
}

const char16_t* const kMonths[12] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                     u"July",    u"August",   u"September", u"October", u"November", u"December"};

std::u16string two(int n) {
  std::u16string s = decimal(n);
  return s.size() < 2 ? u"0" + s : s;
}

// Years are written with four digits (0100), so that the text reads back as the same year.
std::u16string four(int n) {
  std::u16string s = decimal(n);
  while (s.size() < 4) s = u"0" + s;
  return s;
}

// A small cursor over the text being parsed.
struct Cursor {
  std::u16string_view s;
  std::size_t i = 0;
  bool done() const { return i >= s.size(); }
  bool eat(char16_t c) {
    if (i < s.size() && s[i] == c) { ++i; return true; }
    return false;
  }
  // Up to max digits; false when none.
  bool number(int& out, std::size_t max_digits, std::size_t* count = nullptr) {
    std::size_t start = i;
    int v = 0;
    while (i < s.size() && i - start < max_digits && s[i] >= u'0' && s[i] <= u'9') v = v * 10 + (s[i++] - u'0');
    if (count) *count = i - start;
    out = v;
    return i > start;
  }
  void blanks() {
    while (i < s.size() && s[i] == u' ') ++i;
  }
};

bool parse_time(Cursor& c, DateParts& p) {
  std::size_t save = c.i;
  int h, mi, sec = 0, ms = 0;
  if (!c.number(h, 2) || !c.eat(u':') || !c.number(mi, 2)) { c.i = save; return false; }
  if (c.eat(u':')) {
    if (!c.number(sec, 2)) { c.i = save; return false; }
    if (c.eat(u'.')) {
      std::size_t n;
      if (!c.number(ms, 3, &n)) { c.i = save; return false; }
      while (n++ < 3) ms *= 10;
      while (!c.done() && c.s[c.i] >= u'0' && c.s[c.i] <= u'9') ++c.i;  // finer digits ignored
    }
  }
  if (h > 23 || mi > 59 || sec > 59) { c.i = save; return false; }
  p.hour = h; p.minute = mi; p.second = sec; p.millisecond = ms;
  return true;
}

int month_from_name(std::u16string_view name) {
  for (int m = 0; m < 12; ++m) {
    std::u16string_view full = kMonths[m];
    if (iequals(name, full) || (name.size() == 3 && iequals(name, full.substr(0, 3))) ||
        (name.size() == 4 && m == 8 && iequals(name, u"Sept")))
      return m + 1;
  }
  return 0;
}

int expand_year(int y, std::size_t digits) {
  if (digits <= 2) return y < 30 ? 2000 + y : 1900 + y;
  return y;
}

bool valid(const DateParts& p) {
  return p.year >= 100 && p.year <= 9999 && p.month >= 1 && p.month <= 12 && p.day >= 1 &&
         p.day <= days_in_month(p.year, p.month);
}

}  // namespace

Date make_date(const DateParts& p) {
  double days = static_cast<double>(days_from_civil(p.year, static_cast<unsigned>(p.month),
                                                    static_cast<unsigned>(p.day)) - kEpoch);
  double frac = (p.hour * 3600.0 + p.minute * 60.0 + p.second + p.millisecond / 1000.0) / 86400.0;
  return Date{days + frac};
}

DateParts split_date(Date d) {
  double days = std::floor(d.serial);
  int64_t ms = std::llround((d.serial - days) * 86400000.0);
  if (ms >= 86400000) { days += 1; ms -= 86400000; }
  DateParts p;
  civil_from_days(static_cast<int64_t>(days) + kEpoch, p.year, p.month, p.day);
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.millisecond = static_cast<int>(ms % 1000);
  return p;
}

int weekday(Date d) {
  int64_t days = static_cast<int64_t>(std::floor(d.serial));
  // 30 December 1899 was a Saturday (7).
  int64_t w = ((days % 7) + 7 + 6) % 7;  // 0 = Sunday
  return static_cast<int>(w) + 1;
}

Date now_local() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  DateParts p{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms)};
  return make_date(p);
}

std::optional<Date> parse_date(std::u16string_view text) {
  Cursor c{text};
  c.blanks();
  DateParts p;
  std::size_t start = c.i;
  int a;
  std::size_t na;
  bool have_date = false;
  if (c.number(a, 4, &na)) {
    if (na == 4 && c.eat(u'-')) {  // yyyy-mm-dd
      int m, d;
      if (c.number(m, 2) && c.eat(u'-') && c.number(d, 2)) {
        p.year = a; p.month = m; p.day = d;
        have_date = true;
        if (!c.done() && (c.s[c.i] == u'T' || c.s[c.i] == u't')) {
          ++c.i;
          if (!parse_time(c, p)) return std::nullopt;
        }
      }
    } else if (na <= 2 && c.eat(u'/')) {  // dd/mm/yyyy
      int m, y;
      std::size_t ny;
      if (c.number(m, 2) && c.eat(u'/') && c.number(y, 4, &ny) && (ny == 2 || ny == 4)) {
        p.day = a; p.month = m; p.year = expand_year(y, ny);
        have_date = true;
      }
    } else if (na <= 2 && (c.eat(u' ') || c.eat(u'-'))) {  // dd Mon yyyy, dd-Mon-yyyy
      char16_t sep = c.s[c.i - 1];
      std::size_t ms = c.i;
      while (!c.done() && ((c.s[c.i] >= u'A' && c.s[c.i] <= u'Z') || (c.s[c.i] >= u'a' && c.s[c.i] <= u'z'))) ++c.i;
      int m = month_from_name(c.s.substr(ms, c.i - ms));
      int y;
      std::size_t ny;
      if (m && c.eat(sep) && c.number(y, 4, &ny) && (ny == 2 || ny == 4)) {
        p.day = a; p.month = m; p.year = expand_year(y, ny);
        have_date = true;
      }
    } else {
      c.i = start;
      if (parse_time(c, p)) {  // a time alone
        c.blanks();
        if (c.done()) return make_date(p);
      }
      return std::nullopt;
    }
  }
  if (!have_date || !valid(p)) return std::nullopt;
  c.blanks();
  if (!c.done()) {
    if (!parse_time(c, p)) return std::nullopt;
    c.blanks();
    if (!c.done()) return std::nullopt;
  }
  return make_date(p);
}

std::u16string format_short_date(Date d) {
  DateParts p = split_date(d);
  return two(p.day) + u"/" + two(p.month) + u"/" + four(p.year);
}

std::u16string format_long_time(Date d) {
  DateParts p = split_date(d);
  return two(p.hour) + u":" + two(p.minute) + u":" + two(p.second);
}

std::u16string format_date_variant(Date d) {
  DateParts p = split_date(d);
  bool has_time = p.hour || p.minute || p.second;
  if (std::floor(d.serial) == 0 && has_time) return format_long_time(d);
  return has_time ? format_short_date(d) + u" " + format_long_time(d) : format_short_date(d);
}

std::u16string format_iso(Date d, bool with_millis) {
  DateParts p = split_date(d);
  std::u16string ms = decimal(p.millisecond);
  while (ms.size() < 3) ms = u"0" + ms;
  return four(p.year) + u"-" + two(p.month) + u"-" + two(p.day) + u" " + two(p.hour) + u":" + two(p.minute) + u":" +
         two(p.second) + (with_millis ? u"." + ms : u"");
}

std::u16string format_dd_mon_yyyy(Date d) {
  DateParts p = split_date(d);
  return two(p.day) + u" " + std::u16string(std::u16string_view(kMonths[p.month - 1]).substr(0, 3)) + u" " +
         four(p.year);
}

}  // namespace brenmoor254::text
