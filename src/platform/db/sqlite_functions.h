#pragma once
// SQL functions and the collation the SQLite printer's statements use. They are registered on
// every connection the engine opens and never appear in the stored schema, so the sqlite3 shell
// can read and write every table.
//   collation bm_ci                        texts by SQL Server's collation (platform/db/text_rules.h)
//   bm_like(v, p[, escape])                LIKE
//   bm_upper, bm_lower, bm_replace, bm_charindex, bm_patindex, bm_reverse, bm_stuff, bm_left,
//   bm_right, bm_replicate, bm_char, bm_ascii          the text functions of T-SQL
//   bm_int, bm_decimal(x, s), bm_float, bm_bit, bm_datetime(x[, style])  conversions of a text
//   bm_text, bm_decimal_text(x, s), bm_float_text, bm_convert_text(d, style)  conversions to a text
//   bm_store_text(x, n)                    a text written into a varchar(n) column (too long fails)
//   bm_pad(x, n)                           char(n)
//   bm_ticks(iso), bm_dateadd, bm_datediff, bm_datepart, bm_datename, bm_add_days,
//   bm_subtract_days, bm_datetime_days, bm_datetime_number                 dates
//   bm_nonzero(x), bm_modulo(a, b), bm_round(x, n[, truncate]), bm_add(a, b) arithmetic
//   bm_isdate, bm_isnumeric, bm_newid
// A function that fails says how (the error number and how far it reaches) in the connection's
// FunctionError; the message is SQLite's error message.
#include <cstdint>

#include "platform/db/db_result.h"

struct sqlite3;

namespace brenmoor254::db::detail {

struct FunctionError {
  bool set = false;
  int32_t number = automation::errnum::DbStatement;
  ErrorReach reach = ErrorReach::Abort;
};

// errors must outlive the connection.
void register_functions(sqlite3* db, FunctionError* errors);

}  // namespace brenmoor254::db::detail
