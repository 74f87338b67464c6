#include "platform/db/sqlite_functions.h"

#include <sqlite3.h>

#include <cmath>
#include <string>

#include "platform/db/sql_datetime.h"
#include "platform/db/tsql_translator.h"

namespace brenmoor254::db::detail {

namespace {

std::string_view text_of(sqlite3_value* v) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string_view();
}

void result_text(sqlite3_context* ctx, const std::string& s) {
  sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// A number of days since 1 January 1900, as SQL Server reads a number converted to datetime.
DateTimeParts from_days(double days) {
  const double jd = 2415020.5 + days;  // julian day of 1900-01-01 00:00
  const double z = std::floor(jd + 0.5);
  const double f = jd + 0.5 - z;
  double a = z;
  if (z >= 2299161) {
    const double alpha = std::floor((z - 1867216.25) / 36524.25);
    a = z + 1 + alpha - std::floor(alpha / 4);
  }
  const double b = a + 1524;
  const double c = std::floor((b - 122.1) / 365.25);
  const double d = std::floor(365.25 * c);
  const double e = std::floor((b - d) / 30.6001);
  DateTimeParts p;
  p.day = static_cast<int>(b - d - std::floor(30.6001 * e));
  p.month = static_cast<int>(e < 14 ? e - 1 : e - 13);
  p.year = static_cast<int>(p.month > 2 ? c - 4716 : c - 4715);
  long long ms = std::llround(f * 86400000.0);
  if (ms >= 86400000) ms = 86399999;
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.millisecond = static_cast<int>(ms % 1000);
  return p;
}

void bm_datetime(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: sqlite3_result_null(ctx); return;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: result_text(ctx, format_iso(from_days(sqlite3_value_double(v)))); return;
    default: break;
  }
  auto p = parse_sql_datetime(text_of(v));
  if (!p) {
    sqlite3_result_error(ctx, kDateConversionError.data(), static_cast<int>(kDateConversionError.size()));
    return;
  }
  result_text(ctx, format_iso(*p));
}

void bm_convert_text(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  if (sqlite3_value_type(v) == SQLITE_NULL) { sqlite3_result_null(ctx); return; }
  if (sqlite3_value_type(v) == SQLITE_TEXT) {
    if (auto p = parse_iso_datetime(text_of(v))) {
      result_text(ctx, format_style(*p, sqlite3_value_int(argv[1])));
      return;
    }
  }
  const std::string_view s = text_of(v);
  sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

void bm_add(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int ta = sqlite3_value_type(argv[0]), tb = sqlite3_value_type(argv[1]);
  if (ta == SQLITE_NULL || tb == SQLITE_NULL) { sqlite3_result_null(ctx); return; }
  if (ta == SQLITE_TEXT && tb == SQLITE_TEXT) {
    std::string s(text_of(argv[0]));
    s += text_of(argv[1]);
    result_text(ctx, s);
    return;
  }
  const int na = sqlite3_value_numeric_type(argv[0]), nb = sqlite3_value_numeric_type(argv[1]);
  if (na == SQLITE_INTEGER && nb == SQLITE_INTEGER) {
    sqlite3_int64 r = 0;
    if (!__builtin_add_overflow(sqlite3_value_int64(argv[0]), sqlite3_value_int64(argv[1]), &r)) {
      sqlite3_result_int64(ctx, r);
      return;
    }
  }
  sqlite3_result_double(ctx, sqlite3_value_double(argv[0]) + sqlite3_value_double(argv[1]));
}

}  // namespace

void register_functions(sqlite3* db) {
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  sqlite3_create_function_v2(db, "bm_datetime", 1, flags, nullptr, bm_datetime, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, "bm_convert_text", 2, flags, nullptr, bm_convert_text, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, "bm_add", 2, flags, nullptr, bm_add, nullptr, nullptr, nullptr);
}

}  // namespace brenmoor254::db::detail
