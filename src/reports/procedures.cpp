#include "reports/procedures.h"

#include "frame/general.h"
#include "platform/automation/error.h"
#include "platform/text/text.h"

namespace brenmoor254::reports::detail {

using automation::Variant;
using Kind = db::Parameter::Kind;

db::Parameter int_param(std::u16string_view name, int32_t value) {
  return db::Parameter{std::u16string(name), Kind::Integer, Variant(value)};
}

db::Parameter text_param(std::u16string_view name, std::u16string_view value) {
  return db::Parameter{std::u16string(name), Kind::Text, Variant(frame::QuoteSql(value))};
}

db::Parameter bool_param(std::u16string_view name, bool value) {
  return db::Parameter{std::u16string(name), Kind::Boolean, Variant(value)};
}

db::Parameter return_param(std::u16string_view name) {
  return db::Parameter{std::u16string(name), Kind::ReturnValue, Variant()};
}

std::unique_ptr<db::Connection> open_connection() { return db::open(frame::ConnectionStringOf()); }

db::ProcedureResult run(db::Connection& conn, std::u16string_view procedure,
                        std::initializer_list<db::Parameter> params) {
  return conn.call_procedure(procedure, std::span<const db::Parameter>(params.begin(), params.size()));
}

int16_t return_int16(const db::ProcedureResult& result) { return automation::to_int16(result.return_value); }

int16_t column_int16(const db::Rowset& rows, std::u16string_view column) {
  return automation::to_int16(rows.value(column));
}

int32_t column_long(const db::Rowset& rows, std::u16string_view column) {
  return automation::to_long(rows.value(column));
}

bool column_bool(const db::Rowset& rows, std::u16string_view column) {
  return automation::to_bool(rows.value(column));
}

std::u16string column_text(const db::Rowset& rows, std::u16string_view column) {
  return automation::to_string(rows.value(column));
}

std::u16string column_default_text(const db::Rowset& rows, std::u16string_view column) {
  const Variant value = rows.value(column);
  return value.is_null() ? std::u16string() : automation::to_string(value);
}

std::u16string key_of(int16_t ref) { return text::decimal(ref); }

int16_t count16(std::size_t count) {
  if (count > 32767) throw automation::Error::overflow();
  return static_cast<int16_t>(count);
}

}  // namespace brenmoor254::reports::detail
