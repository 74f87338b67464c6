#pragma once
// What the report classes share for their stored-procedure calls: the four parameter kinds, a
// connection opened with the thread's connection string, and the column conversions of the rows
// they read. Private to the reports folder.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/db/client.h"

namespace brenmoor254::reports::detail {

// An integer input (a 16-bit reference or a 32-bit enumeration value).
db::Parameter int_param(std::u16string_view name, int32_t value);
// A text input, sent in SQL-friendly form (every apostrophe doubled).
db::Parameter text_param(std::u16string_view name, std::u16string_view value);
db::Parameter bool_param(std::u16string_view name, bool value);
// The return value; always the first parameter of its call.
db::Parameter return_param(std::u16string_view name);

// A new connection with the thread context's connection string.
std::unique_ptr<db::Connection> open_connection();

db::ProcedureResult run(db::Connection& conn, std::u16string_view procedure,
                        std::initializer_list<db::Parameter> params);
// The return value of a call as a 16-bit reference (6 outside the range; none reads as 0).
int16_t return_int16(const db::ProcedureResult& result);

// Values of the current row read by column name. Reading past the last row fails with 3021, a null
// with 94, a number outside the type's range with 6.
int16_t column_int16(const db::Rowset& rows, std::u16string_view column);
int32_t column_long(const db::Rowset& rows, std::u16string_view column);
bool column_bool(const db::Rowset& rows, std::u16string_view column);
std::u16string column_text(const db::Rowset& rows, std::u16string_view column);
// A definition's default value as text: a definition without a default (null) reads as the empty
// text, so such a report still loads; the null itself stays in the parameter's value.
std::u16string column_default_text(const db::Rowset& rows, std::u16string_view column);

// The key of a reference in the keyed lists: its decimal text.
std::u16string key_of(int16_t ref);
// A list's count as the 16-bit count the interfaces return (6 beyond 32767).
int16_t count16(std::size_t count);

}  // namespace brenmoor254::reports::detail
