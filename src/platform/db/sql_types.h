#pragma once
// SQL Server's data types as the T-SQL engine types expressions: the kind, a text's length and
// whether it is fixed (char) or Unicode, a decimal's precision and scale, an integer's size; the
// precedence that decides which side of an operator converts; and the result types of decimal
// arithmetic.
#include <cstdint>
#include <string>
#include <string_view>

namespace brenmoor254::db {

enum class TypeKind : uint8_t {
  Unknown,   // not known before the statement runs (a column of no declared type)
  Null,      // the NULL literal: takes the type of what it meets
  Text,      // char, varchar, nchar, nvarchar, text, ntext, uniqueidentifier
  Bit,
  Int,       // tinyint, smallint, int, bigint
  Decimal,   // decimal, numeric, money
  Float,     // float, real
  Datetime,  // datetime, smalldatetime, date, datetime2
  Binary,    // varbinary, binary, image
};

struct Type {
  TypeKind kind = TypeKind::Unknown;
  int32_t length = 0;      // Text: characters, -1 for max, 0 when none was written
  uint8_t precision = 0;   // Decimal; an integer literal: its digits
  uint8_t scale = 0;       // Decimal
  uint8_t int_bytes = 4;   // Int: 1, 2, 4 or 8
  bool fixed = false;      // Text: char(n), padded to its length
  bool unicode = false;    // Text: nchar, nvarchar

  static Type unknown() { return {}; }
  static Type null() { return {TypeKind::Null}; }
  static Type text(int32_t length = 0) { Type t{TypeKind::Text}; t.length = length; return t; }
  static Type bit() { return {TypeKind::Bit}; }
  static Type integer(uint8_t bytes = 4) { Type t{TypeKind::Int}; t.int_bytes = bytes; return t; }
  static Type decimal(int precision, int scale);
  static Type floating() { return {TypeKind::Float}; }
  static Type datetime() { return {TypeKind::Datetime}; }

  bool is(TypeKind k) const { return kind == k; }
  bool is_text() const { return kind == TypeKind::Text; }
  bool is_numeric() const {
    return kind == TypeKind::Bit || kind == TypeKind::Int || kind == TypeKind::Decimal || kind == TypeKind::Float;
  }
  // Unknown or the NULL literal: the other operand decides.
  bool is_open() const { return kind == TypeKind::Unknown || kind == TypeKind::Null; }
  friend bool operator==(const Type&, const Type&) = default;
};

// The type a declaration names ("varchar(50)", "decimal(10, 2)", "datetime", "INTEGER"); Unknown
// for a name SQL Server does not have.
Type type_of_declaration(std::string_view declared);

// The name SQL Server's conversion messages use ("int", "varchar", "datetime", "bit", "numeric").
std::string type_name(const Type& t);

// SQL Server's data type precedence: the operand of lower precedence converts to the other's type.
int precedence(const Type& t);
// The type two operands of a comparison or an arithmetic operator meet in.
Type common_type(const Type& a, const Type& b);

// The decimal a value of this type is in decimal arithmetic (an int is decimal(10, 0)).
Type as_decimal(const Type& t);
// Result types of decimal arithmetic, precision capped at 38 as SQL Server caps it.
Type decimal_add(const Type& a, const Type& b);
Type decimal_multiply(const Type& a, const Type& b);
Type decimal_divide(const Type& a, const Type& b);
Type decimal_modulo(const Type& a, const Type& b);

// The type of a number literal as written: 12 is int, 3000000000 decimal(10, 0), 1.50 decimal(3, 2),
// 1e3 float.
Type type_of_number_literal(std::string_view text);

}  // namespace brenmoor254::db
