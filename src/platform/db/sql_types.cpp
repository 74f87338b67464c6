#include "platform/db/sql_types.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace brenmoor254::db {

namespace {

constexpr int kMaxPrecision = 38;

std::string lower_word(std::string_view s, std::size_t& i) {
  std::string w;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) {
    w += static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
    ++i;
  }
  return w;
}

// "(n)", "(max)" or "(p, s)" after a type name; false when malformed.
bool read_arguments(std::string_view s, std::size_t i, int& first, int& second, bool& max, int& count) {
  first = second = count = 0;
  max = false;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i >= s.size() || s[i] != '(') return true;
  ++i;
  for (;;) {
    while (i < s.size() && s[i] == ' ') ++i;
    if (i < s.size() && (s[i] == 'm' || s[i] == 'M')) {
      std::size_t j = i;
      if (lower_word(s, j) != "max") return false;
      max = true;
      i = j;
    } else {
      long v = 0;
      std::size_t start = i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        v = v * 10 + (s[i] - '0');
        if (v > 1000000) return false;
        ++i;
      }
      if (i == start) return false;
      (count == 0 ? first : second) = static_cast<int>(v);
    }
    ++count;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i < s.size() && s[i] == ',' && count == 1) { ++i; continue; }
    return i < s.size() && s[i] == ')';
  }
}

}  // namespace

Type Type::decimal(int precision, int scale) {
  Type t{TypeKind::Decimal};
  precision = std::clamp(precision, 1, kMaxPrecision);
  t.precision = static_cast<uint8_t>(precision);
  t.scale = static_cast<uint8_t>(std::clamp(scale, 0, precision));
  return t;
}

Type type_of_declaration(std::string_view declared) {
  std::size_t i = 0;
  const std::string w = lower_word(declared, i);
  int a = 0, b = 0, count = 0;
  bool max = false;
  if (!read_arguments(declared, i, a, b, max, count)) return Type::unknown();
  if (w == "varchar" || w == "nvarchar" || w == "char" || w == "nchar" || w == "character") {
    Type t = Type::text(max ? -1 : count ? a : 1);
    t.fixed = w == "char" || w == "nchar" || w == "character";
    t.unicode = w[0] == 'n';
    return t;
  }
  if (w == "text" || w == "ntext" || w == "sysname" || w == "uniqueidentifier") {
    Type t = Type::text(w == "sysname" ? 128 : w == "uniqueidentifier" ? 36 : -1);
    t.unicode = w == "ntext" || w == "sysname";
    return t;
  }
  if (w == "datetime" || w == "smalldatetime" || w == "date" || w == "datetime2" || w == "timestamp") return Type::datetime();
  if (w == "bit") return Type::bit();
  if (w == "int" || w == "integer") return Type::integer(4);
  if (w == "smallint") return Type::integer(2);
  if (w == "tinyint") return Type::integer(1);
  if (w == "bigint") return Type::integer(8);
  if (w == "decimal" || w == "numeric" || w == "dec") return Type::decimal(count ? a : 18, count > 1 ? b : 0);
  if (w == "money") return Type::decimal(19, 4);
  if (w == "smallmoney") return Type::decimal(10, 4);
  if (w == "float" || w == "real" || w == "double") return Type::floating();
  if (w == "varbinary" || w == "binary" || w == "image" || w == "blob") return {TypeKind::Binary};
  return Type::unknown();
}

std::string type_name(const Type& t) {
  switch (t.kind) {
    case TypeKind::Text: return t.unicode ? (t.fixed ? "nchar" : "nvarchar") : (t.fixed ? "char" : "varchar");
    case TypeKind::Bit: return "bit";
    // the messages name every integer type int
    case TypeKind::Int: return t.int_bytes == 8 ? "bigint" : "int";
    case TypeKind::Decimal: return "numeric";
    case TypeKind::Float: return "float";
    case TypeKind::Datetime: return "datetime";
    case TypeKind::Binary: return "varbinary";
    default: return "sql_variant";
  }
}

int precedence(const Type& t) {
  switch (t.kind) {
    case TypeKind::Datetime: return 60;
    case TypeKind::Float: return 50;
    case TypeKind::Decimal: return 40;
    case TypeKind::Int: return 30 + t.int_bytes;
    case TypeKind::Bit: return 20;
    case TypeKind::Text: return t.unicode ? 12 : 11;
    case TypeKind::Binary: return 5;
    default: return 0;
  }
}

Type common_type(const Type& a, const Type& b) {
  if (a.is_open()) return b.kind == TypeKind::Null ? a : b;
  if (b.is_open()) return a;
  if (a.kind == TypeKind::Text && b.kind == TypeKind::Text) {
    Type t = a;
    t.unicode = a.unicode || b.unicode;
    t.fixed = a.fixed && b.fixed;
    t.length = (a.length < 0 || b.length < 0) ? -1 : std::max(a.length, b.length);
    return t;
  }
  if (a.kind == TypeKind::Decimal || b.kind == TypeKind::Decimal) {
    if (a.kind == TypeKind::Float || b.kind == TypeKind::Float || a.kind == TypeKind::Datetime ||
        b.kind == TypeKind::Datetime)
      return precedence(a) >= precedence(b) ? a : b;
    if (a.is_numeric() && b.is_numeric()) {
      const Type x = as_decimal(a), y = as_decimal(b);
      const int scale = std::max(x.scale, y.scale);
      return Type::decimal(scale + std::max(x.precision - x.scale, y.precision - y.scale), scale);
    }
  }
  return precedence(a) >= precedence(b) ? a : b;
}

Type as_decimal(const Type& t) {
  switch (t.kind) {
    case TypeKind::Decimal: return t;
    case TypeKind::Int:
      // an integer literal takes as many digits as it has (1.0 / 3 is 0.333333)
      if (t.precision > 0) return Type::decimal(t.precision, 0);
      return Type::decimal(t.int_bytes == 1 ? 3 : t.int_bytes == 2 ? 5 : t.int_bytes == 8 ? 19 : 10, 0);
    case TypeKind::Bit: return Type::decimal(1, 0);
    default: return Type::decimal(18, 0);
  }
}

namespace {

// Precision above 38: the scale gives way, keeping at least 6 digits after the point.
Type capped(int precision, int scale) {
  if (precision > kMaxPrecision) {
    const int integral = precision - scale;
    scale = std::max(std::min(scale, 6), kMaxPrecision - integral);
    scale = std::min(scale, kMaxPrecision);
    precision = kMaxPrecision;
  }
  return Type::decimal(precision, std::max(scale, 0));
}

}  // namespace

Type decimal_add(const Type& a, const Type& b) {
  const Type x = as_decimal(a), y = as_decimal(b);
  const int scale = std::max(x.scale, y.scale);
  return capped(scale + std::max(x.precision - x.scale, y.precision - y.scale) + 1, scale);
}

Type decimal_multiply(const Type& a, const Type& b) {
  const Type x = as_decimal(a), y = as_decimal(b);
  return capped(x.precision + y.precision + 1, x.scale + y.scale);
}

Type decimal_divide(const Type& a, const Type& b) {
  const Type x = as_decimal(a), y = as_decimal(b);
  const int scale = std::max(6, x.scale + y.precision + 1);
  return capped(x.precision - x.scale + y.scale + scale, scale);
}

Type decimal_modulo(const Type& a, const Type& b) {
  const Type x = as_decimal(a), y = as_decimal(b);
  const int scale = std::max(x.scale, y.scale);
  return capped(std::min(x.precision - x.scale, y.precision - y.scale) + scale, scale);
}

Type type_of_number_literal(std::string_view s) {
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return {TypeKind::Binary};
  if (s.find_first_of("eE") != std::string_view::npos) return Type::floating();
  const std::size_t dot = s.find('.');
  std::string_view whole = s.substr(0, dot);
  while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
  if (dot == std::string_view::npos) {
    if (whole.size() < 10 || (whole.size() == 10 && whole <= "2147483647")) {
      Type t = Type::integer(4);
      t.precision = static_cast<uint8_t>(whole.size());
      return t;
    }
    return Type::decimal(static_cast<int>(whole.size()), 0);
  }
  const int scale = static_cast<int>(s.size() - dot - 1);
  const int integral = whole == "0" || whole.empty() ? 0 : static_cast<int>(whole.size());
  return Type::decimal(std::max(integral + scale, 1), scale);
}

}  // namespace brenmoor254::db
