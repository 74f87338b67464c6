#pragma once
// SQL functions the translator's output calls. They are registered on every connection the engine
// opens and never appear in the stored schema, so the sqlite3 shell can open every table.
struct sqlite3;

namespace brenmoor254::db::detail {

// bm_datetime(x): x as a datetime (ISO text), failing with SQL Server's conversion message;
// bm_convert_text(x, style): CONVERT(varchar, x, style);
// bm_add(a, b): "+" whose operand types are unknown until run: texts concatenate, numbers add.
void register_functions(sqlite3* db);

}  // namespace brenmoor254::db::detail
