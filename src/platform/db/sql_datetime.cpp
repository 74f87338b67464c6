#include "platform/db/sql_datetime.h"

#include <array>
#include <cstdio>

#include "platform/db/tsql_lexer.h"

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
  return p.year >= 1753 && p.year <= 9999 && p.month >= 1 && p.month <= 12 && p.day >= 1 &&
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

std::optional<DateTimeParts> parse_sql_datetime(std::string_view text) {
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
  if (sep == '/' || sep == '-' || sep == '.' || sep == ' ') {
    ++c.i;
    if (sep == ' ') c.skip_blanks();
    int m = 0;
    if (is_alpha(c.peek())) {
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
    if (!valid_date(p) || !finish(c, p, false)) return std::nullopt;
    return p;
  }
  return std::nullopt;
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

std::string format_style(const DateTimeParts& p, int style) {
  char buf[48];
  const char* mon = kMonths[p.month - 1];
  const int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
  const char* ampm = p.hour < 12 ? "AM" : "PM";
  switch (style) {
    case 0:
    case 100: std::snprintf(buf, sizeof buf, "%s %2d %04d %2d:%02d%s", mon, p.day, p.year, h12, p.minute, ampm); break;
    case 1: std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", p.month, p.day, p.year % 100); break;
    case 101: std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", p.month, p.day, p.year); break;
    case 3: std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", p.day, p.month, p.year % 100); break;
    case 103: std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", p.day, p.month, p.year); break;
    case 104: std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", p.day, p.month, p.year); break;
    case 105: std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", p.day, p.month, p.year); break;
    case 106: std::snprintf(buf, sizeof buf, "%02d %s %04d", p.day, mon, p.year); break;
    case 107: std::snprintf(buf, sizeof buf, "%s %02d, %04d", mon, p.day, p.year); break;
    case 8:
    case 108: std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", p.hour, p.minute, p.second); break;
    case 110: std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", p.month, p.day, p.year); break;
    case 112: std::snprintf(buf, sizeof buf, "%04d%02d%02d", p.year, p.month, p.day); break;
    case 113:
      std::snprintf(buf, sizeof buf, "%02d %s %04d %02d:%02d:%02d:%03d", p.day, mon, p.year, p.hour, p.minute, p.second,
                    p.millisecond);
      break;
    case 120:
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
      break;
    case 121: return format_iso(p);
    case 23: std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day); break;
    default: return format_iso(p);
  }
  return buf;
}

}  // namespace brenmoor254::db::detail
