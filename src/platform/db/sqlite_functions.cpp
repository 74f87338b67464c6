#include "platform/db/sqlite_functions.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/db/sql_datetime.h"
#include "platform/db/text_rules.h"
#include "platform/text/text.h"

namespace brenmoor254::db::detail {

namespace {

constexpr std::size_t kMaxResult = 100 * 1024 * 1024;  // bytes of a text a function makes

constexpr std::string_view kDateConversion = "Conversion failed when converting date and/or time from character string.";
constexpr std::string_view kDateRange =
    "The conversion of a varchar data type to a datetime data type resulted in an out-of-range value.";

std::string_view text_of(sqlite3_value* v) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string_view();
}

bool is_null(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

void result_text(sqlite3_context* ctx, std::string_view s) {
  if (s.size() > kMaxResult) {
    sqlite3_result_error_toobig(ctx);
    return;
  }
  sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

void fail(sqlite3_context* ctx, std::string_view message, int32_t number = automation::errnum::DbStatement,
          ErrorReach reach = ErrorReach::Abort) {
  if (auto* e = static_cast<FunctionError*>(sqlite3_user_data(ctx))) {
    e->set = true;
    e->number = number;
    e->reach = reach;
  }
  sqlite3_result_error(ctx, message.data(), static_cast<int>(message.size()));
}

void fail_conversion(sqlite3_context* ctx, std::string_view value, std::string_view type) {
  fail(ctx, "Conversion failed when converting the varchar value '" + std::string(value) + "' to data type " +
                std::string(type) + ".");
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The byte offset of the n-th character (0-based), or s.size().
std::size_t offset_of(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  while (i < s.size() && n > 0) {
    text_rules::next_code_point(s, i);
    --n;
  }
  return i;
}

// A text of digits with an optional sign as SQL Server converts it to an integer.
bool parse_integer(std::string_view s, int64_t& out) {
  s = trimmed(s);
  out = 0;
  if (s.empty()) return true;
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    if (out > 922337203685477580LL) return false;
    out = out * 10 + (c - '0');
  }
  if (negative) out = -out;
  return true;
}

// A decimal number ("12", "-1.50", ".5"), with an exponent when exponent is true.
bool parse_number(std::string_view s, double& out, bool exponent) {
  s = trimmed(s);
  if (s.empty()) return false;
  std::size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  bool digits = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; digits = true; }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; digits = true; }
  }
  if (!digits) return false;
  if (exponent && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t k = i + 1;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    const std::size_t first = k;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
    if (k == first) return false;
    i = k;
  }
  if (i != s.size()) return false;
  out = std::strtod(std::string(s).c_str(), nullptr);
  return std::isfinite(out);
}

std::optional<SqlDatetime> datetime_of(sqlite3_value* v, DateOrder order, bool* out_of_range) {
  if (out_of_range) *out_of_range = false;
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
      const SqlDatetime d = from_number(sqlite3_value_double(v));
      if (!in_range(d)) {
        if (out_of_range) *out_of_range = true;
        return std::nullopt;
      }
      return d;
    }
    default: break;
  }
  const std::string_view t = text_of(v);
  if (auto p = parse_iso_datetime(t)) {
    const SqlDatetime d = to_sql(*p);
    if (in_range(d)) return d;
    if (out_of_range) *out_of_range = true;
    return std::nullopt;
  }
  if (auto p = parse_sql_datetime(t, order, out_of_range)) return to_sql(*p);
  return std::nullopt;
}

void result_datetime(sqlite3_context* ctx, SqlDatetime d) { result_text(ctx, format_iso(from_sql(d))); }

// A datetime argument, or the conversion error.
std::optional<SqlDatetime> datetime_arg(sqlite3_context* ctx, sqlite3_value* v) {
  bool range = false;
  auto d = datetime_of(v, DateOrder::Dmy, &range);
  if (!d) fail(ctx, range ? kDateRange : kDateConversion);
  return d;
}

// ---- the collation and texts

int collate(void*, int na, const void* a, int nb, const void* b) {
  return text_rules::compare(std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(na)),
                             std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(nb)));
}

void bm_like(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i)
    if (is_null(argv[i])) return sqlite3_result_null(ctx);
  char32_t escape = 0;
  if (argc == 3) {
    const std::string_view e = text_of(argv[2]);
    if (char_count(e) != 1) return fail(ctx, "The invalid escape character \"" + std::string(e) + "\" was specified in a LIKE predicate.");
    std::size_t i = 0;
    escape = text_rules::next_code_point(e, i);
  }
  sqlite3_result_int(ctx, text_rules::like(text_of(argv[0]), text_of(argv[1]), escape) ? 1 : 0);
}

void bm_upper(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (is_null(argv[0])) return sqlite3_result_null(ctx);
  result_text(ctx, text_rules::upper(text_of(argv[0])));
}

void bm_lower(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (is_null(argv[0])) return sqlite3_result_null(ctx);
  result_text(ctx, text_rules::lower(text_of(argv[0])));
}

void bm_replace(sqlite3_context* ctx, int, sqlite3_value** argv) {
  for (int i = 0; i < 3; ++i)
    if (is_null(argv[i])) return sqlite3_result_null(ctx);
  const std::string_view s = text_of(argv[0]), f = text_of(argv[1]), w = text_of(argv[2]);
  if (!f.empty() && w.size() > f.size() && s.size() / f.size() * w.size() > kMaxResult)
    return sqlite3_result_error_toobig(ctx);
  result_text(ctx, text_rules::replace(s, f, w));
}

void bm_charindex(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (is_null(argv[0]) || is_null(argv[1])) return sqlite3_result_null(ctx);
  const int64_t start = argc == 3 && !is_null(argv[2]) ? sqlite3_value_int64(argv[2]) : 1;
  sqlite3_result_int64(ctx, text_rules::find(text_of(argv[0]), text_of(argv[1]), start));
}

void bm_patindex(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (is_null(argv[0]) || is_null(argv[1])) return sqlite3_result_null(ctx);
  sqlite3_result_int64(ctx, text_rules::pattern_index(text_of(argv[0]), text_of(argv[1])));
}

void bm_reverse(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (is_null(argv[0])) return sqlite3_result_null(ctx);
  const std::string_view s = text_of(argv[0]);
  std::vector<char32_t> cps;
  for (std::size_t i = 0; i < s.size();) cps.push_back(text_rules::next_code_point(s, i));
  std::string out;
  out.reserve(s.size());
  for (auto it = cps.rbegin(); it != cps.rend(); ++it) text_rules::append_utf8(out, *it);
  result_text(ctx, out);
}

void bm_left(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (is_null(argv[0]) || is_null(argv[1])) return sqlite3_result_null(ctx);
  const int64_t n = sqlite3_value_int64(argv[1]);
  if (n < 0) return fail(ctx, "Invalid length parameter passed to the left function.");
  const std::string_view s = text_of(argv[0]);
  result_text(ctx, s.substr(0, offset_of(s, static_cast<std::size_t>(n))));
}

void bm_right(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (is_null(argv[0]) || is_null(argv[1])) return sqlite3_result_null(ctx);
  const int64_t n = sqlite3_value_int64(argv[1]);
  if (n < 0) return fail(ctx, "Invalid length parameter passed to the right function.");
  const std::string_view s = text_of(argv[0]);
  const std::size_t count = char_count(s);
  const std::size_t skip = static_cast<std::size_t>(n) >= count ? 0 : count - static_cast<std::size_t>(n);
  result_text(ctx, s.substr(offset_of(s, skip)));
}

void bm_replicate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (is_null(argv[0]) || is_null(argv[1])) return sqlite3_result_null(ctx);
  const int64_t n = sqlite3_value_int64(argv[1]);
  if (n < 0) return sqlite3_result_null(ctx);
  const std::string_view s = text_of(argv[0]);
  // a varchar result holds at most 8,000 characters
  const std::size_t chars = char_count(s);
  if (chars == 0) return result_text(ctx, "");
  const std::size_t times = std::min<std::size_t>(static_cast<std::size_t>(std::min<int64_t>(n, 8000)), 8000 / chars);
  std::string out;
  out.reserve(times * s.size());
  for (std::size_t i = 0; i < times; ++i) out.append(s);
  result_text(ctx, out);
}

void bm_stuff(sqlite3_context* ctx, int, sqlite3_value** argv) {
  for (int i = 0; i < 3; ++i)
    if (is_null(argv[i])) return sqlite3_result_null(ctx);
  const std::string_view s = text_of(argv[0]);
  const int64_t start = sqlite3_value_int64(argv[1]), length = sqlite3_value_int64(argv[2]);
  const auto count = static_cast<int64_t>(char_count(s));
  if (start < 1 || start > count || length < 0) return sqlite3_result_null(ctx);
  const std::size_t b = offset_of(s, static_cast<std::size_t>(start - 1));
  const std::size_t e = offset_of(s, static_cast<std::size_t>(std::min(count, start - 1 + length)));
  std::string out(s.substr(0, b));
  if (!is_null(argv[3])) out.append(text_of(argv[3]));
  out.append(s.substr(e));
  result_text(ctx, out);
}

void bm_char(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (is_null(argv[0])) return sqlite3_result_null(ctx);
  const int64_t n = sqlite3_value_int64(argv[0]);
  if (n < 0 || n > 255) return sqlite3_result_null(ctx);
  result_text(ctx, text::to_utf8(std::u16string(1, text::from_ansi(static_cast<uint8_t>(n)))));
}

void bm_ascii(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (is_null(argv[0])) return sqlite3_result_null(ctx);
  const std::u16string s = text::from_utf8(text_of(argv[0]));
  if (s.empty()) return sqlite3_result_null(ctx);
  sqlite3_result_int(ctx, text::to_ansi(s[0]));
}

// ---- conversions

void bm_int(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return sqlite3_result_null(ctx);
    case SQLITE_INTEGER: return sqlite3_result_int64(ctx, sqlite3_value_int64(v));
    case SQLITE_FLOAT: return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(std::trunc(sqlite3_value_double(v))));
    default: break;
  }
  const std::string_view t = text_of(v);
  int64_t n = 0;
  if (!parse_integer(t, n)) return fail_conversion(ctx, t, "int");
  if (n > 2147483647LL || n < -2147483648LL)
    return fail(ctx, "The conversion of the varchar value '" + std::string(t) + "' overflowed an int column.");
  sqlite3_result_int64(ctx, n);
}

void bm_decimal(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  const int scale = sqlite3_value_int(argv[1]);
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return sqlite3_result_null(ctx);
    case SQLITE_INTEGER: return sqlite3_result_int64(ctx, sqlite3_value_int64(v));
    default: break;
  }
  double d = 0;
  if (sqlite3_value_type(v) == SQLITE_FLOAT) d = sqlite3_value_double(v);
  else if (!parse_number(text_of(v), d, false)) return fail(ctx, "Error converting data type varchar to numeric.");
  const double f = std::pow(10.0, scale);
  d = std::round(d * f) / f;
  if (scale == 0 && std::fabs(d) < 9e18) return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(d));
  sqlite3_result_double(ctx, d);
}

void bm_float(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return sqlite3_result_null(ctx);
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return sqlite3_result_double(ctx, sqlite3_value_double(v));
    default: break;
  }
  const std::string_view t = trimmed(text_of(v));
  double d = 0;
  if (!t.empty() && !parse_number(t, d, true)) return fail(ctx, "Error converting data type varchar to float.");
  sqlite3_result_double(ctx, d);
}

void bm_bit(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return sqlite3_result_null(ctx);
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return sqlite3_result_int(ctx, sqlite3_value_double(v) != 0 ? 1 : 0);
    default: break;
  }
  const std::string_view raw = text_of(v);
  const std::string_view t = trimmed(raw);
  if (text::iequals(text::from_utf8(t), u"true")) return sqlite3_result_int(ctx, 1);
  if (text::iequals(text::from_utf8(t), u"false")) return sqlite3_result_int(ctx, 0);
  double d = 0;
  if (t.empty()) return sqlite3_result_int(ctx, 0);
  if (!parse_number(t, d, false)) return fail_conversion(ctx, raw, "bit");
  sqlite3_result_int(ctx, d != 0 ? 1 : 0);
}

std::string float_text(double d) {
  // SQL Server's style 0: at most six digits, scientific notation when needed ("1.23457e+006")
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.6g", d);
  std::string s = buf;
  const std::size_t e = s.find('e');
  if (e != std::string::npos) {
    std::string mantissa = s.substr(0, e);
    const char sign = s[e + 1];
    std::string digits = s.substr(e + 2);
    while (digits.size() < 3) digits = "0" + digits;
    s = mantissa + "e" + sign + digits;
  }
  return s;
}

void bm_text(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return sqlite3_result_null(ctx);
    case SQLITE_FLOAT: return result_text(ctx, float_text(sqlite3_value_double(v)));
    default: return result_text(ctx, text_of(v));
  }
}

void bm_decimal_text(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  const int scale = std::clamp(sqlite3_value_int(argv[1]), 0, 38);
  if (is_null(v)) return sqlite3_result_null(ctx);
  if (sqlite3_value_type(v) == SQLITE_INTEGER) {
    std::string s = std::to_string(sqlite3_value_int64(v));
    if (scale > 0) s += "." + std::string(static_cast<std::size_t>(scale), '0');
    return result_text(ctx, s);
  }
  double d = 0;
  if (sqlite3_value_type(v) == SQLITE_FLOAT) d = sqlite3_value_double(v);
  else if (!parse_number(text_of(v), d, true)) return result_text(ctx, text_of(v));
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", scale, d);
  std::string s = buf;
  if (s == "-0" || (s.size() > 2 && s.compare(0, 2, "-0") == 0 && s.find_first_not_of("-0.") == std::string::npos))
    s.erase(0, 1);
  result_text(ctx, s);
}

void bm_float_text(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (is_null(argv[0])) return sqlite3_result_null(ctx);
  result_text(ctx, float_text(sqlite3_value_double(argv[0])));
}

void bm_store_text(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (is_null(argv[0])) return sqlite3_result_null(ctx);
  const std::string_view s = text_of(argv[0]);
  const auto n = static_cast<std::size_t>(std::max<int64_t>(0, sqlite3_value_int64(argv[1])));
  if (char_count(s) <= n) return sqlite3_result_value(ctx, argv[0]);
  // blanks past the column's length are dropped; anything else that does not fit fails
  std::string_view kept = s;
  while (!kept.empty() && kept.back() == ' ') kept.remove_suffix(1);
  if (char_count(kept) > n)
    return fail(ctx, "String or binary data would be truncated.", automation::errnum::DbTruncation,
                ErrorReach::Statement);
  result_text(ctx, s.substr(0, offset_of(s, n)));
}

void bm_pad(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (is_null(argv[0])) return sqlite3_result_null(ctx);
  const std::string_view s = text_of(argv[0]);
  const auto n = static_cast<std::size_t>(std::max<int64_t>(0, sqlite3_value_int64(argv[1])));
  const std::size_t count = char_count(s);
  std::string out(s.substr(0, offset_of(s, n)));
  if (count < n) out.append(n - count, ' ');
  result_text(ctx, out);
}

// ---- dates

void bm_ticks(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (is_null(argv[0])) return sqlite3_result_null(ctx);
  auto p = parse_iso_datetime(text_of(argv[0]));
  if (!p) return result_text(ctx, text_of(argv[0]));
  result_datetime(ctx, to_sql(*p));
}

void bm_datetime(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  if (is_null(v)) return sqlite3_result_null(ctx);
  const DateOrder order = argc == 2 && !is_null(argv[1]) ? order_of_style(sqlite3_value_int(argv[1])) : DateOrder::Dmy;
  bool range = false;
  auto d = datetime_of(v, order, &range);
  if (!d) return fail(ctx, range ? kDateRange : kDateConversion);
  result_datetime(ctx, *d);
}

void bm_convert_text(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  if (is_null(v)) return sqlite3_result_null(ctx);
  const int style = is_null(argv[1]) ? 0 : sqlite3_value_int(argv[1]);
  if (sqlite3_value_type(v) == SQLITE_TEXT) {
    if (auto p = parse_iso_datetime(text_of(v))) {
      auto s = format_style(from_sql(to_sql(*p)), style);
      if (!s)
        return fail(ctx, std::to_string(style) +
                             " is not a valid style number when converting from datetime to a character string.");
      return result_text(ctx, *s);
    }
  }
  result_text(ctx, text_of(v));
}

void bm_dateadd(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (is_null(argv[1]) || is_null(argv[2])) return sqlite3_result_null(ctx);
  auto d = datetime_arg(ctx, argv[2]);
  if (!d) return;
  const auto n = static_cast<int64_t>(std::trunc(sqlite3_value_double(argv[1])));
  auto r = date_add(text_of(argv[0]), n, *d);
  if (!r) return fail(ctx, "Adding a value to a 'datetime' column caused an overflow.");
  result_datetime(ctx, *r);
}

void bm_datediff(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (is_null(argv[1]) || is_null(argv[2])) return sqlite3_result_null(ctx);
  auto a = datetime_arg(ctx, argv[1]);
  if (!a) return;
  auto b = datetime_arg(ctx, argv[2]);
  if (!b) return;
  auto r = date_diff(text_of(argv[0]), *a, *b);
  if (!r)
    return fail(ctx,
                "The datediff function resulted in an overflow. The number of dateparts separating two date/time "
                "instances is too large. Try to use datediff with a less precise datepart.");
  sqlite3_result_int64(ctx, *r);
}

void bm_datepart(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (is_null(argv[1])) return sqlite3_result_null(ctx);
  auto d = datetime_arg(ctx, argv[1]);
  if (!d) return;
  sqlite3_result_int64(ctx, date_part(text_of(argv[0]), *d));
}

void bm_datename(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (is_null(argv[1])) return sqlite3_result_null(ctx);
  auto d = datetime_arg(ctx, argv[1]);
  if (!d) return;
  result_text(ctx, date_name(text_of(argv[0]), *d));
}

// A datetime plus or minus days (or a second datetime's number of days since 1900).
void add_days(sqlite3_context* ctx, sqlite3_value** argv, double sign) {
  if (is_null(argv[0]) || is_null(argv[1])) return sqlite3_result_null(ctx);
  auto d = datetime_arg(ctx, argv[0]);
  if (!d) return;
  double days = 0;
  if (sqlite3_value_type(argv[1]) == SQLITE_TEXT) {
    auto other = datetime_arg(ctx, argv[1]);
    if (!other) return;
    days = to_number(*other);
  } else {
    days = sqlite3_value_double(argv[1]);
  }
  const SqlDatetime r = from_number(to_number(*d) + sign * days);
  if (!in_range(r)) return fail(ctx, "Arithmetic overflow error converting expression to data type datetime.");
  result_datetime(ctx, r);
}

void bm_add_days(sqlite3_context* ctx, int, sqlite3_value** argv) { add_days(ctx, argv, 1); }
void bm_subtract_days(sqlite3_context* ctx, int, sqlite3_value** argv) { add_days(ctx, argv, -1); }

void bm_datetime_days(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (is_null(argv[0])) return sqlite3_result_null(ctx);
  auto d = datetime_arg(ctx, argv[0]);
  if (!d) return;
  sqlite3_result_int64(ctx, std::llround(to_number(*d)));
}

void bm_datetime_number(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (is_null(argv[0])) return sqlite3_result_null(ctx);
  auto d = datetime_arg(ctx, argv[0]);
  if (!d) return;
  sqlite3_result_double(ctx, to_number(*d));
}

// ---- arithmetic

void bm_nonzero(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (!is_null(argv[0]) && sqlite3_value_double(argv[0]) == 0)
    return fail(ctx, "Divide by zero error encountered.", automation::errnum::DbStatement, ErrorReach::Statement);
  sqlite3_result_value(ctx, argv[0]);
}

void bm_modulo(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (is_null(argv[0]) || is_null(argv[1])) return sqlite3_result_null(ctx);
  const double b = sqlite3_value_double(argv[1]);
  if (b == 0) return fail(ctx, "Divide by zero error encountered.", automation::errnum::DbStatement, ErrorReach::Statement);
  sqlite3_result_double(ctx, std::fmod(sqlite3_value_double(argv[0]), b));
}

void bm_round(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (is_null(argv[0]) || is_null(argv[1])) return sqlite3_result_null(ctx);
  const int digits = std::clamp(sqlite3_value_int(argv[1]), -38, 38);
  const bool truncate = argc == 3 && !is_null(argv[2]) && sqlite3_value_int64(argv[2]) != 0;
  if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && digits >= 0) return sqlite3_result_value(ctx, argv[0]);
  const double x = sqlite3_value_double(argv[0]);
  const double f = std::pow(10.0, digits);
  const double r = truncate ? std::trunc(x * f) / f : std::round(x * f) / f;  // halves away from zero
  if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && std::fabs(r) < 9e18)
    return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(r));
  sqlite3_result_double(ctx, r);
}

// "+" whose operand types are known only when it runs: texts join, numbers add.
void bm_add(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int ta = sqlite3_value_type(argv[0]), tb = sqlite3_value_type(argv[1]);
  if (ta == SQLITE_NULL || tb == SQLITE_NULL) return sqlite3_result_null(ctx);
  if (ta == SQLITE_TEXT && tb == SQLITE_TEXT) {
    std::string s(text_of(argv[0]));
    s += text_of(argv[1]);
    return result_text(ctx, s);
  }
  const int na = sqlite3_value_numeric_type(argv[0]), nb = sqlite3_value_numeric_type(argv[1]);
  if (na == SQLITE_INTEGER && nb == SQLITE_INTEGER) {
    sqlite3_int64 r = 0;
    if (!__builtin_add_overflow(sqlite3_value_int64(argv[0]), sqlite3_value_int64(argv[1]), &r))
      return sqlite3_result_int64(ctx, r);
  }
  sqlite3_result_double(ctx, sqlite3_value_double(argv[0]) + sqlite3_value_double(argv[1]));
}

// ---- tests of a value

void bm_isdate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (is_null(argv[0]) || sqlite3_value_type(argv[0]) != SQLITE_TEXT) return sqlite3_result_int(ctx, 0);
  const std::string_view t = text_of(argv[0]);
  sqlite3_result_int(ctx, !trimmed(t).empty() && datetime_of(argv[0], DateOrder::Dmy, nullptr) ? 1 : 0);
}

void bm_isnumeric(sqlite3_context* ctx, int, sqlite3_value** argv) {
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: return sqlite3_result_int(ctx, 0);
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return sqlite3_result_int(ctx, 1);
    default: break;
  }
  double d = 0;
  sqlite3_result_int(ctx, parse_number(text_of(argv[0]), d, true) ? 1 : 0);
}

void bm_newid(sqlite3_context* ctx, int, sqlite3_value**) {
  thread_local std::mt19937_64 gen{std::random_device{}()};
  const uint64_t a = gen(), b = gen();
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08X-%04X-4%03X-%04X-%012llX", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFF),
                static_cast<unsigned>(0x8000 | ((b >> 48) & 0x3FFF)), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFULL));
  result_text(ctx, buf);
}

using Fn = void (*)(sqlite3_context*, int, sqlite3_value**);

}  // namespace

void register_functions(sqlite3* db, FunctionError* errors) {
  struct Entry {
    const char* name;
    int args;
    Fn fn;
    bool deterministic;
  };
  static constexpr Entry entries[] = {
      {"bm_like", 2, bm_like, true},           {"bm_like", 3, bm_like, true},
      {"bm_upper", 1, bm_upper, true},         {"bm_lower", 1, bm_lower, true},
      {"bm_replace", 3, bm_replace, true},     {"bm_charindex", 2, bm_charindex, true},
      {"bm_charindex", 3, bm_charindex, true}, {"bm_patindex", 2, bm_patindex, true},
      {"bm_reverse", 1, bm_reverse, true},     {"bm_left", 2, bm_left, true},
      {"bm_right", 2, bm_right, true},         {"bm_replicate", 2, bm_replicate, true},
      {"bm_stuff", 4, bm_stuff, true},         {"bm_char", 1, bm_char, true},
      {"bm_ascii", 1, bm_ascii, true},         {"bm_int", 1, bm_int, true},
      {"bm_decimal", 2, bm_decimal, true},     {"bm_float", 1, bm_float, true},
      {"bm_bit", 1, bm_bit, true},             {"bm_text", 1, bm_text, true},
      {"bm_decimal_text", 2, bm_decimal_text, true}, {"bm_float_text", 1, bm_float_text, true},
      {"bm_store_text", 2, bm_store_text, true}, {"bm_pad", 2, bm_pad, true},
      {"bm_ticks", 1, bm_ticks, true},         {"bm_datetime", 1, bm_datetime, true},
      {"bm_datetime", 2, bm_datetime, true},   {"bm_convert_text", 2, bm_convert_text, true},
      {"bm_dateadd", 3, bm_dateadd, true},     {"bm_datediff", 3, bm_datediff, true},
      {"bm_datepart", 2, bm_datepart, true},   {"bm_datename", 2, bm_datename, true},
      {"bm_add_days", 2, bm_add_days, true},   {"bm_subtract_days", 2, bm_subtract_days, true},
      {"bm_datetime_days", 1, bm_datetime_days, true}, {"bm_datetime_number", 1, bm_datetime_number, true},
      {"bm_nonzero", 1, bm_nonzero, true},     {"bm_modulo", 2, bm_modulo, true},
      {"bm_round", 2, bm_round, true},         {"bm_round", 3, bm_round, true},
      {"bm_add", 2, bm_add, true},             {"bm_isdate", 1, bm_isdate, true},
      {"bm_isnumeric", 1, bm_isnumeric, true}, {"bm_newid", 0, bm_newid, false},
  };
  for (const Entry& e : entries) {
    const int flags = SQLITE_UTF8 | (e.deterministic ? SQLITE_DETERMINISTIC : 0);
    sqlite3_create_function_v2(db, e.name, e.args, flags, errors, e.fn, nullptr, nullptr, nullptr);
  }
  sqlite3_create_collation_v2(db, "bm_ci", SQLITE_UTF8, nullptr, collate, nullptr);
}

}  // namespace brenmoor254::db::detail
