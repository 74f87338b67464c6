#include "platform/db/postgres_printer.h"

#include <charconv>
#include <unordered_map>

#include "platform/db/printer_common.h"
#include "platform/db/schema_info.h"
#include "platform/db/sql_datetime.h"
#include "platform/db/tsql_lexer.h"

namespace brenmoor254::db {

using namespace tsql;

namespace {

constexpr std::string_view kCollate = " COLLATE ci_as";
// LIKE runs on a deterministic collation whose letters ILIKE folds as Unicode does
constexpr std::string_view kLikeCollate = " COLLATE \"und-x-icu\"";
constexpr std::string_view kNow = "LOCALTIMESTAMP(3)";

using Sql = SqlWriter;

// A name a definition gives: in lower case, as PostgreSQL keeps the unquoted names of the schema.
std::string name(std::string_view n) { return Sql::quote(detail::ascii_lower(n)); }

// The PostgreSQL type a parameter of this SQL Server type is cast to; empty when none is known.
std::string pg_type(const Type& t) {
  switch (t.kind) {
    case TypeKind::Text: return "varchar";
    case TypeKind::Bit: return "smallint";
    case TypeKind::Int: return t.int_bytes == 8 ? "bigint" : t.int_bytes <= 2 ? "smallint" : "integer";
    case TypeKind::Decimal: return "numeric";
    case TypeKind::Float: return "double precision";
    case TypeKind::Datetime: return "timestamp(3)";
    case TypeKind::Binary: return "bytea";
    default: return "";
  }
}

// A column type of CREATE TABLE as PostgreSQL declares it.
std::string column_type(const TypeName& t) {
  const Type& ty = t.type;
  std::string lower = detail::ascii_lower(t.text);
  switch (ty.kind) {
    case TypeKind::Text: {
      if (lower.starts_with("uniqueidentifier")) return "tsql_uniqueidentifier";
      if (ty.length < 0 || lower.starts_with("text") || lower.starts_with("ntext")) return "text COLLATE ci_as";
      const std::string n = ty.length > 0 ? "(" + std::to_string(ty.length) + ")" : (ty.fixed ? "(1)" : "");
      return std::string(ty.fixed ? "char" : "varchar") + n + " COLLATE ci_as";
    }
    case TypeKind::Bit: return "tsql_bit";
    case TypeKind::Int: return ty.int_bytes == 8 ? "bigint" : ty.int_bytes <= 2 ? "smallint" : "integer";
    case TypeKind::Decimal:
      if (ty.precision > 0) return "numeric(" + std::to_string(ty.precision) + "," + std::to_string(ty.scale) + ")";
      return "numeric";
    case TypeKind::Float: return lower.starts_with("real") ? "real" : "double precision";
    case TypeKind::Datetime: return lower.starts_with("date") && lower.size() == 4 ? "date" : "tsql_datetime";
    case TypeKind::Binary: return "bytea";
    default: return t.text;
  }
}

// to_char patterns of CONVERT's datetime styles; the default style (0, 100) and 9/109 are written
// in pieces, since they pad the day and the hour with a blank.
std::optional<std::string> style_pattern(int style) {
  switch (style) {
    case 1: return "MM/DD/YY";
    case 101: return "MM/DD/YYYY";
    case 2: return "YY.MM.DD";
    case 102: return "YYYY.MM.DD";
    case 3: return "DD/MM/YY";
    case 103: return "DD/MM/YYYY";
    case 4: return "DD.MM.YY";
    case 104: return "DD.MM.YYYY";
    case 5: return "DD-MM-YY";
    case 105: return "DD-MM-YYYY";
    case 6: return "DD Mon YY";
    case 106: return "DD Mon YYYY";
    case 7: return "Mon DD, YY";
    case 107: return "Mon DD, YYYY";
    case 8:
    case 24:
    case 108: return "HH24:MI:SS";
    case 10: return "MM-DD-YY";
    case 110: return "MM-DD-YYYY";
    case 11: return "YY/MM/DD";
    case 111: return "YYYY/MM/DD";
    case 12: return "YYMMDD";
    case 112: return "YYYYMMDD";
    case 13:
    case 113: return "DD Mon YYYY HH24:MI:SS:MS";
    case 14:
    case 114: return "HH24:MI:SS:MS";
    case 20:
    case 120: return "YYYY-MM-DD HH24:MI:SS";
    case 21:
    case 121: return "YYYY-MM-DD HH24:MI:SS.MS";
    case 23: return "YYYY-MM-DD";
    default: return std::nullopt;
  }
}

// A LIKE pattern of T-SQL as PostgreSQL's LIKE (escape character "\") or, when it holds a [set],
// as a regular expression.
struct LikePattern {
  std::string text;
  bool regex = false;
};

LikePattern like_pattern(std::string_view p, char escape) {
  bool has_set = false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (escape && p[i] == escape) {
      ++i;
      continue;
    }
    if (p[i] == '[' && p.find(']', i + 1) != std::string_view::npos) has_set = true;
  }
  LikePattern out;
  if (!has_set) {
    for (std::size_t i = 0; i < p.size(); ++i) {
      char c = p[i];
      if (escape && c == escape && i + 1 < p.size()) {
        c = p[++i];
        if (c == '%' || c == '_' || c == '\\') out.text += '\\';
        out.text += c;
        continue;
      }
      if (c == '\\') out.text += "\\\\";
      else out.text += c;
    }
    return out;
  }
  out.regex = true;
  out.text = "^";
  constexpr std::string_view special = ".^$*+?()[]{}|\\-";
  for (std::size_t i = 0; i < p.size(); ++i) {
    char c = p[i];
    if (escape && c == escape && i + 1 < p.size()) {
      c = p[++i];
      if (special.find(c) != std::string_view::npos) out.text += '\\';
      out.text += c;
      continue;
    }
    if (c == '%') out.text += ".*";
    else if (c == '_') out.text += '.';
    else if (c == '[' && p.find(']', i + 1) != std::string_view::npos) {
      const std::size_t close = p.find(']', i + 1);
      out.text += '[';
      for (std::size_t k = i + 1; k < close; ++k) {
        if (p[k] == '\\') out.text += "\\\\";
        else out.text += p[k];
      }
      out.text += ']';
      i = close;
    } else {
      if (special.find(c) != std::string_view::npos) out.text += '\\';
      out.text += c;
    }
  }
  out.text += '$';
  return out;
}

constexpr SqlWriter::Words kWords{
    "The statement cannot be written for PostgreSQL.",
    "PostgreSQL has no TOP ... PERCENT.",
    "PostgreSQL drops one object per statement here.",
    "ctid",
};

class Writer final : public SqlWriter {
 public:
  // plain: for a view, which keeps no parameters: literals are written in place.
  explicit Writer(bool plain) : SqlWriter(plain, kWords) {}

 private:
  bool literals_in_place_ = false;

  // An ODBC marker, cast to the type of what it stands for.
  void slot(Slot s, const Type& type) {
    slots_.push_back(std::move(s));
    const std::string t = pg_type(type);
    if (t.empty()) out_ += '?';
    else out_ += "CAST(? AS " + t + ")";
  }
  void parameter(Slot s, const Type& type) override { slot(std::move(s), type); }
  bool literals_in_place() const override { return plain_ || literals_in_place_; }
  std::string text_literal(std::string_view text) const override { return "CAST(" + quote_text(text) + " AS varchar)"; }
  std::string defined(std::string_view n) const override { return name(n); }

  // ---- expressions

  // The value of a literal known when the statement is written (a style, a LIKE pattern): it then
  // belongs to the statement's shape.
  const LiteralExpr* fixed_literal(const Expr& e) {
    if (e.kind != ExprKind::Literal) return nullptr;
    const auto& l = e.as<LiteralExpr>();
    if (l.literal == LiteralExpr::Kind::Null) return nullptr;
    if (l.ordinal >= 0) inline_literals_.push_back(l.ordinal);
    return &l;
  }

  // An operand of a text comparison: trailing blanks do not count.
  void operand(const Expr& e, bool text) {
    if (!text || e.type.kind == TypeKind::Null) return expr(e);
    out_ += "rtrim(";
    expr(e);
    out_ += ", ' ')";
  }

  // The side of a comparison that carries the collation.
  void collated(const Expr& e, bool text) {
    if (!text || e.type.kind == TypeKind::Null) return expr(e);
    out_ += '(';
    operand(e, true);
    out_ += ')';
    out_ += kCollate;
  }

  static bool base_column(const Expr& e) {
    if (e.kind != ExprKind::Column) return false;
    const auto& c = e.as<ColumnExpr>();
    return c.source && c.source->table && !c.source->table->view;
  }

  // A sort, grouping or DISTINCT key: trailing blanks dropped, under the collation. A column of a
  // table already has the collation and is written as it is (unless strict: the arm of a set
  // operation, whose values are compared as written).
  void key(const Expr& e, bool text) override { key(e, text, false); }
  void key(const Expr& e, bool text, bool strict) {
    if (!text || plain_ || e.type.kind == TypeKind::Null || (!strict && base_column(e))) return expr(e);
    out_ += "(rtrim(";
    expr(e);
    out_ += ", ' '))";
    out_ += kCollate;
  }

  // A subquery whose text values meet a collated value (IN, ANY, ALL): their trailing blanks go.
  void trimmed_subquery(const Query& q) {
    if (q.outputs.size() != 1 || !q.outputs[0].type.is_text()) {
      out_ += '(';
      query(q);
      out_ += ')';
      return;
    }
    const std::string alias = "_s" + std::to_string(++derived_);
    out_ += "(SELECT rtrim(" + alias + "._v, ' ') FROM (";
    query(q);
    out_ += ") AS " + alias + " (_v))";
  }

  void compare(const CompareExpr& c) override {
    static constexpr std::string_view ops[] = {" = ", " <> ", " < ", " <= ", " > ", " >= "};
    out_ += '(';
    if (c.quantifier != Quantifier::None) {
      // the subquery's values meet the collated value
      collated(*c.left, c.text);
      out_ += ops[static_cast<int>(c.op)];
      out_ += c.quantifier == Quantifier::Any ? "ANY " : "ALL ";
      if (c.text && c.right->kind == ExprKind::Subquery) trimmed_subquery(*c.right->as<SubqueryExpr>().query);
      else expr(*c.right);
    } else {
      operand(*c.left, c.text);
      out_ += ops[static_cast<int>(c.op)];
      collated(*c.right, c.text);
    }
    out_ += ')';
  }

  template <class Operand>
  void datetime_text(const Operand& operand, const Expr* style) {
    int s = 0;
    if (style) {
      const LiteralExpr* l = fixed_literal(*style);
      if (!l || l->literal != LiteralExpr::Kind::Number)
        return fail("A CONVERT style on PostgreSQL must be a number written in the statement.");
      std::from_chars(l->value.data(), l->value.data() + l->value.size(), s);
    }
    if (s == 0 || s == 100 || s == 9 || s == 109) {
      // "Jan  1 2020 12:00AM": the day and the hour padded with a blank
      const bool long_time = s == 9 || s == 109;
      out_ += "(to_char(";
      operand();
      out_ += ", 'Mon ') || lpad(to_char(";
      operand();
      out_ += ", 'FMDD'), 2) || to_char(";
      operand();
      out_ += ", ' YYYY ') || lpad(to_char(";
      operand();
      out_ += long_time ? ", 'FMHH12:MI:SS:MS'), 12) || to_char(" : ", 'FMHH12:MI'), 5) || to_char(";
      operand();
      out_ += ", 'AM'))";
      return;
    }
    if (s == 126 || s == 127) {
      out_ += "(CASE WHEN extract(milliseconds FROM ";
      operand();
      out_ += ")::integer % 1000 = 0 THEN to_char(";
      operand();
      out_ += ", 'YYYY-MM-DD\"T\"HH24:MI:SS') ELSE to_char(";
      operand();
      out_ += ", 'YYYY-MM-DD\"T\"HH24:MI:SS.MS') END)";
      return;
    }
    const auto pattern = style_pattern(s);
    if (!pattern)
      return fail(std::to_string(s) + " is not a valid style number when converting from datetime to a character string.");
    out_ += "to_char(";
    operand();
    out_ += ", " + quote_text(*pattern) + ")";
  }

  // A text converted to a number or a date: blanks around it do not count, and the empty text is
  // what SQL Server takes it for (0, 1 January 1900).
  void text_number(const Expr& operand_expr, std::string_view empty_as) {
    out_ += "(CASE WHEN btrim(CAST(";
    expr(operand_expr);
    out_ += " AS varchar)) = '' THEN '";
    out_ += empty_as;
    out_ += "' ELSE btrim(CAST(";
    expr(operand_expr);
    out_ += " AS varchar)) END)";
  }

  void cast(const Expr& operand_expr, std::string_view type) {
    out_ += "CAST(";
    expr(operand_expr);
    out_ += " AS ";
    out_ += type;
    out_ += ')';
  }

  // the column itself refuses a text too long for it (22001), blanks past its length dropped, as
  // SQL Server drops them
  std::string stored_text(const std::string& converted, int) override { return converted; }
  std::string padded_text(const std::string& converted, int length) override {
    return "rpad(" + converted + ", " + std::to_string(length) + ")";
  }

  void conversion(const Expr& operand_expr, const Type& to, const Expr* style, int explicit_length, ConvertMode mode) override {
    const Type from = operand_expr.type;
    if (from.kind == TypeKind::Null) {
      const std::string t = pg_type(to);
      out_ += t.empty() ? "NULL" : "CAST(NULL AS " + t + ")";
      return;
    }
    switch (to.kind) {
      case TypeKind::Text: {
        const std::size_t start = out_.size();
        switch (from.kind) {
          case TypeKind::Text:
            if (style) {
              // a style on a text that holds a datetime formats it as the datetime, as the
              // embedded engine does
              out_ += "(CASE WHEN CAST(";
              expr(operand_expr);
              out_ += " AS varchar) ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}( [0-9:.]+)?$' THEN ";
              datetime_text([&] {
                out_ += "CAST(CAST(";
                expr(operand_expr);
                out_ += " AS varchar) AS timestamp(3))";
              }, style);
              out_ += " ELSE ";
              expr(operand_expr);
              out_ += " END)";
            } else {
              expr(operand_expr);
            }
            break;
          case TypeKind::Datetime: datetime_text([&] { expr(operand_expr); }, style); break;
          case TypeKind::Decimal:
            // the scale SQL Server's type of the value has
            out_ += "CAST(CAST(";
            expr(operand_expr);
            out_ += " AS numeric(38," + std::to_string(from.scale) + ")) AS varchar)";
            break;
          default: cast(operand_expr, "varchar"); break;
        }
        const std::string converted = out_.substr(start);
        out_.resize(start);
        return text_length(converted, to, explicit_length, mode);
      }
      case TypeKind::Int: {
        const std::string t = pg_type(to);
        switch (from.kind) {
          case TypeKind::Int:
          case TypeKind::Bit: expr(operand_expr); return;
          case TypeKind::Decimal:
          case TypeKind::Float:
            out_ += "CAST(trunc(";
            expr(operand_expr);
            out_ += ") AS " + t + ")";
            return;
          case TypeKind::Datetime:
            out_ += "CAST(floor(extract(epoch FROM (";
            expr(operand_expr);
            out_ += " - TIMESTAMP '1900-01-01')) / 86400) AS " + t + ")";
            return;
          default:
            out_ += "CAST(";
            text_number(operand_expr, "0");
            out_ += " AS " + t + ")";
            return;
        }
      }
      case TypeKind::Decimal: {
        const std::string t =
            to.precision > 0 ? "numeric(" + std::to_string(to.precision) + "," + std::to_string(to.scale) + ")" : "numeric";
        switch (from.kind) {
          case TypeKind::Int:
          case TypeKind::Bit: expr(operand_expr); return;
          case TypeKind::Decimal:
          case TypeKind::Float:
            out_ += "round(CAST(";
            expr(operand_expr);
            out_ += " AS numeric), " + std::to_string(to.scale) + ")";
            return;
          case TypeKind::Datetime:
            out_ += "CAST(extract(epoch FROM (";
            expr(operand_expr);
            out_ += " - TIMESTAMP '1900-01-01')) / 86400 AS numeric)";
            return;
          default:
            out_ += "CAST(btrim(CAST(";
            expr(operand_expr);
            out_ += " AS varchar)) AS " + t + ")";
            return;
        }
      }
      case TypeKind::Float:
        switch (from.kind) {
          case TypeKind::Float: expr(operand_expr); return;
          case TypeKind::Datetime:
            out_ += "(extract(epoch FROM (";
            expr(operand_expr);
            out_ += " - TIMESTAMP '1900-01-01')) / 86400)";
            return;
          case TypeKind::Int:
          case TypeKind::Bit:
          case TypeKind::Decimal: cast(operand_expr, "double precision"); return;
          default:
            out_ += "CAST(";
            text_number(operand_expr, "0");
            out_ += " AS double precision)";
            return;
        }
      case TypeKind::Datetime:
        if (from.kind == TypeKind::Datetime) return expr(operand_expr);
        if (from.is_numeric()) {
          out_ += "(TIMESTAMP '1900-01-01' + CAST(";
          expr(operand_expr);
          out_ += " AS double precision) * INTERVAL '1 day')";
          return;
        }
        if (operand_expr.kind == ExprKind::Literal && operand_expr.as<LiteralExpr>().literal == LiteralExpr::Kind::String) {
          // a date written in the statement is read as SQL Server reads it (the forms it accepts,
          // the day first, steps of 1/300 s) when the statement is written
          const auto& l = operand_expr.as<LiteralExpr>();
          detail::DateOrder order = detail::DateOrder::Dmy;
          if (style) {
            const LiteralExpr* st = fixed_literal(*style);
            int sn = 0;
            if (st && st->literal == LiteralExpr::Kind::Number) std::from_chars(st->value.data(), st->value.data() + st->value.size(), sn);
            order = detail::order_of_style(sn);
          }
          bool out_of_range = false;
          if (auto parts = detail::parse_sql_datetime(l.value, order, &out_of_range)) {
            if (l.ordinal >= 0) inline_literals_.push_back(l.ordinal);
            out_ += "CAST('" + detail::format_iso(*parts) + "' AS timestamp(3))";
            return;
          }
          if (out_of_range && !error_) {
            if (l.ordinal >= 0) inline_literals_.push_back(l.ordinal);
            error_ = DbError::statement(
                "The conversion of a varchar data type to a datetime data type resulted in an out-of-range value.");
            return;
          }
        }
        if (style) {
          const LiteralExpr* l = fixed_literal(*style);
          int s = 0;
          if (l && l->literal == LiteralExpr::Kind::Number)
            std::from_chars(l->value.data(), l->value.data() + l->value.size(), s);
          const char* pattern = nullptr;
          switch (s) {
            case 1: pattern = "MM/DD/YY"; break;
            case 101: pattern = "MM/DD/YYYY"; break;
            case 10: pattern = "MM-DD-YY"; break;
            case 110: pattern = "MM-DD-YYYY"; break;
            case 11: pattern = "YY/MM/DD"; break;
            case 111: pattern = "YYYY/MM/DD"; break;
            case 2: pattern = "YY.MM.DD"; break;
            case 3: pattern = "DD/MM/YY"; break;
            case 4: pattern = "DD.MM.YY"; break;
            case 5: pattern = "DD-MM-YY"; break;
            case 12: pattern = "YYMMDD"; break;
            case 112: pattern = "YYYYMMDD"; break;
            default: break;
          }
          if (pattern) {
            out_ += "CAST(to_timestamp(btrim(CAST(";
            expr(operand_expr);
            out_ += " AS varchar)), '" + std::string(pattern) + "') AS timestamp(3))";
            return;
          }
        }
        out_ += "CAST(";
        text_number(operand_expr, "1900-01-01");
        out_ += " AS timestamp(3))";
        return;
      case TypeKind::Bit:
        if (from.is_numeric()) {
          out_ += "(CASE WHEN ";
          expr(operand_expr);
          out_ += " IS NULL THEN NULL WHEN ";
          expr(operand_expr);
          out_ += " <> 0 THEN 1 ELSE 0 END)";
          return;
        }
        out_ += "(CASE upper(btrim(CAST(";
        expr(operand_expr);
        out_ += " AS varchar))) WHEN 'TRUE' THEN 1 WHEN 'FALSE' THEN 0 ELSE CASE WHEN CAST(btrim(CAST(";
        expr(operand_expr);
        out_ += " AS varchar)) AS numeric) <> 0 THEN 1 ELSE 0 END END)";
        return;
      case TypeKind::Binary:
        if (from.is_text()) {
          out_ += "convert_to(";
          expr(operand_expr);
          out_ += ", 'UTF8')";
          return;
        }
        return expr(operand_expr);
      default: expr(operand_expr); return;
    }
  }

  // ---- dates

  static std::string_view interval_unit(const std::string& part) {
    if (part == "year") return "1 year";
    if (part == "quarter") return "3 months";
    if (part == "month") return "1 month";
    if (part == "week") return "7 days";
    if (part == "day" || part == "dayofyear" || part == "weekday") return "1 day";
    if (part == "hour") return "1 hour";
    if (part == "minute") return "1 minute";
    if (part == "second") return "1 second";
    if (part == "millisecond") return "1 millisecond";
    return {};
  }

  void datepart(const std::string& part, const Expr& d) {
    const auto field = [&](std::string_view f) {
      out_ += "CAST(floor(extract(";
      out_ += f;
      out_ += " FROM ";
      expr(d);
      out_ += ")) AS integer)";
    };
    if (part == "weekday") {
      // the week begins on Monday, as in British English (DATEFIRST 1)
      out_ += "((CAST(extract(dow FROM ";
      expr(d);
      out_ += ") AS integer) + 6) % 7 + 1)";
    } else if (part == "dayofyear") {
      field("doy");
    } else if (part == "week") {
      // weeks begin on Monday (DATEFIRST 1); 1 January is in week 1
      out_ += "((CAST(extract(doy FROM ";
      expr(d);
      out_ += ") AS integer) + (CAST(extract(dow FROM date_trunc('year', ";
      expr(d);
      out_ += ")) AS integer) + 6) % 7 - 1) / 7 + 1)";
    } else if (part == "millisecond") {
      out_ += "(CAST(floor(extract(milliseconds FROM ";
      expr(d);
      out_ += ")) AS integer) % 1000)";
    } else if (part == "year" || part == "quarter" || part == "month" || part == "day" || part == "hour" ||
               part == "minute" || part == "second") {
      field(part);
    } else {
      fail("'" + part + "' is not a recognized datepart option.");
    }
  }

  void datediff(const std::string& part, const Expr& a, const Expr& b) {
    const auto months = [&](const Expr& e, int per_year, std::string_view field) {
      out_ += "(extract(year FROM ";
      expr(e);
      out_ += ") * " + std::to_string(per_year);
      if (!field.empty()) {
        out_ += " + extract(";
        out_ += field;
        out_ += " FROM ";
        expr(e);
        out_ += ")";
      }
      out_ += ")";
    };
    const auto truncated_seconds = [&](std::string_view unit, std::string_view per) {
      out_ += "CAST(extract(epoch FROM (date_trunc('";
      out_ += unit;
      out_ += "', ";
      expr(b);
      out_ += ") - date_trunc('";
      out_ += unit;
      out_ += "', ";
      expr(a);
      out_ += "))) / ";
      out_ += per;
      out_ += " AS integer)";
    };
    if (part == "year" || part == "quarter" || part == "month") {
      const int per = part == "year" ? 1 : part == "quarter" ? 4 : 12;
      const std::string field = part == "year" ? std::string() : part;
      out_ += "CAST(";
      months(b, per, field);
      out_ += " - ";
      months(a, per, field);
      out_ += " AS integer)";
    } else if (part == "day" || part == "dayofyear" || part == "weekday") {
      out_ += "(CAST(";
      expr(b);
      out_ += " AS date) - CAST(";
      expr(a);
      out_ += " AS date))";
    } else if (part == "week") {
      out_ += "(((CAST(";
      expr(b);
      out_ += " AS date) - CAST(extract(dow FROM ";
      expr(b);
      out_ += ") AS integer)) - (CAST(";
      expr(a);
      out_ += " AS date) - CAST(extract(dow FROM ";
      expr(a);
      out_ += ") AS integer))) / 7)";
    } else if (part == "hour") {
      truncated_seconds("hour", "3600");
    } else if (part == "minute") {
      truncated_seconds("minute", "60");
    } else if (part == "second") {
      truncated_seconds("second", "1");
    } else if (part == "millisecond") {
      out_ += "CAST(round(extract(epoch FROM (";
      expr(b);
      out_ += " - ";
      expr(a);
      out_ += ")) * 1000) AS integer)";
    } else {
      fail("'" + part + "' is not a recognized datediff option.");
    }
  }

  bool date_function(const FunctionExpr& f) {
    const std::string& n = f.name;
    if (n == "dateadd") {
      const std::string_view unit = interval_unit(f.datepart);
      if (unit.empty()) {
        fail("'" + f.datepart + "' is not a recognized dateadd option.");
        return true;
      }
      const auto sum = [&] {
        out_ += "(";
        expr(*f.args[1]);
        out_ += " + CAST(";
        expr(*f.args[0]);
        out_ += " AS integer) * INTERVAL '";
        out_ += unit;
        out_ += "')";
      };
      if (f.datepart == "millisecond") {
        // a datetime keeps steps of 1/300 s
        out_ += "CAST((date_trunc('second', ";
        sum();
        out_ += ") + round((extract(microseconds FROM ";
        sum();
        out_ += ") - floor(extract(second FROM ";
        sum();
        out_ += ")) * 1000000) * 0.0003) * INTERVAL '1 second' / 300) AS timestamp(3))";
        return true;
      }
      out_ += "CAST(";
      sum();
      out_ += " AS timestamp(3))";
      return true;
    }
    if (n == "datediff") {
      datediff(f.datepart, *f.args[0], *f.args[1]);
      return true;
    }
    if (n == "datepart") {
      datepart(f.datepart, *f.args[0]);
      return true;
    }
    if (n == "datename") {
      if (f.datepart == "month") {
        out_ += "to_char(";
        expr(*f.args[0]);
        out_ += ", 'FMMonth')";
      } else if (f.datepart == "weekday") {
        out_ += "to_char(";
        expr(*f.args[0]);
        out_ += ", 'FMDay')";
      } else {
        out_ += "CAST(";
        datepart(f.datepart, *f.args[0]);
        out_ += " AS varchar)";
      }
      return true;
    }
    if (n == "day" || n == "month" || n == "year") {
      datepart(n, *f.args[0]);
      return true;
    }
    return false;
  }

  void function(const FunctionExpr& f) override {
    const FunctionInfo& info = *f.info;
    const std::string& n = f.name;
    if (n == "scope_identity") return slot(Slot{Slot::Kind::ScopeIdentity, -1, ""}, Type::decimal(38, 0));
    if (date_function(f)) return;
    if (common_function(f)) return;
    if (n == "min" || n == "max" || n == "sum" || n == "avg") return aggregate(f, "CAST(trunc(", ") AS integer)");
    if (n == "concat") return concat_function(f, "coalesce(CAST(", " AS varchar), '')");
    if (n == "datalength") {
      const Type t = f.args[0]->type;
      if (!(t.is_text() || t.is_open() || t.kind == TypeKind::Binary)) return fixed_datalength(*f.args[0]);
      out_ += t.kind == TypeKind::Binary ? "octet_length(" : t.unicode ? "(2 * length(" : "(length(";
      expr(*f.args[0]);
      out_ += t.kind == TypeKind::Binary ? ")" : "))";
      return;
    }
    if (n == "charindex") {
      // the position of the first argument in the second, letters without regard to case
      if (f.args.size() == 2) {
        out_ += "strpos(lower(";
        expr(*f.args[1]);
        out_ += "), lower(";
        expr(*f.args[0]);
        out_ += "))";
        return;
      }
      out_ += "(CASE WHEN strpos(lower(substr(";
      expr(*f.args[1]);
      out_ += ", greatest(";
      expr(*f.args[2]);
      out_ += ", 1))), lower(";
      expr(*f.args[0]);
      out_ += ")) = 0 THEN 0 ELSE strpos(lower(substr(";
      expr(*f.args[1]);
      out_ += ", greatest(";
      expr(*f.args[2]);
      out_ += ", 1))), lower(";
      expr(*f.args[0]);
      out_ += ")) + greatest(";
      expr(*f.args[2]);
      out_ += ", 1) - 1 END)";
      return;
    }
    if (n == "patindex") {
      // the first match of the pattern's middle; a pattern written in the statement only
      const LiteralExpr* p = fixed_literal(*f.args[0]);
      if (!p || p->literal != LiteralExpr::Kind::String)
        return fail("PATINDEX on PostgreSQL takes a pattern written in the statement.");
      std::string_view middle = p->value;
      const bool open_start = middle.starts_with('%'), open_end = middle.ends_with('%') && middle.size() > 1;
      if (open_start) middle.remove_prefix(1);
      if (open_end) middle.remove_suffix(1);
      std::string regex = like_pattern(std::string(middle) + "[]", 0).text;  // "[]" forces the regular form
      regex = regex.substr(1, regex.size() - 2);                           // without ^ and $
      regex = regex.substr(0, regex.size() - 2);                           // without the forced "[]"
      if (!open_start) regex = "^" + regex;
      if (!open_end) regex += "$";
      out_ += "regexp_instr(";
      expr(*f.args[1]);
      out_ += ", " + quote_text(regex) + ", 1, 1, 0, 'i')";
      return;
    }
    if (n == "replace") {
      // every occurrence, letters without regard to case: a regular expression of the text sought
      out_ += "regexp_replace(";
      expr(*f.args[0]);
      out_ += ", regexp_replace(";
      expr(*f.args[1]);
      out_ += ", '([.^$*+?()\\[\\]{}|\\\\-])', '\\\\\\1', 'g'), replace(";
      expr(*f.args[2]);
      out_ += ", '\\', '\\\\'), 'gi')";
      return;
    }
    function_form(f, info.forms[static_cast<std::size_t>(Target::Postgres)]);
  }

  void binary(const BinaryExpr& b) override {
    switch (b.arithmetic) {
      case Arithmetic::Concat: return concat(b);
      case Arithmetic::DateDays: {
        const bool left_date = b.left->type.kind == TypeKind::Datetime;
        const Expr& date = left_date ? *b.left : *b.right;
        const Expr& days = left_date ? *b.right : *b.left;
        out_ += "CAST((";
        expr(date);
        out_ += b.op == BinaryOp::Subtract ? " - " : " + ";
        out_ += "CAST(";
        expr(days);
        out_ += " AS double precision) * INTERVAL '1 day') AS timestamp(3))";
        return;
      }
      case Arithmetic::Dynamic:
      case Arithmetic::Number: break;
    }
    const bool integral = b.type.kind == TypeKind::Int;
    switch (b.op) {
      case BinaryOp::Divide:
        out_ += '(';
        if (!integral) out_ += b.type.kind == TypeKind::Float ? "CAST(" : "CAST(";
        expr(*b.left);
        if (!integral) out_ += b.type.kind == TypeKind::Float ? " AS double precision)" : " AS numeric)";
        out_ += " / ";
        expr(*b.right);
        out_ += ')';
        return;
      case BinaryOp::Modulo:
        if (integral) break;
        out_ += "mod(CAST(";
        expr(*b.left);
        out_ += " AS numeric), CAST(";
        expr(*b.right);
        out_ += " AS numeric))";
        return;
      case BinaryOp::BitXor:
        out_ += '(';
        expr(*b.left);
        out_ += " # ";
        expr(*b.right);
        out_ += ')';
        return;
      default: break;
    }
    static constexpr std::string_view ops[] = {" + ", " - ", " * ", " / ", " % ", " & ", " | ", " # "};
    operators(b, ops);
  }

  void like(const LikeExpr& l) override {
    out_ += '(';
    out_ += "(rtrim(CAST(";
    expr(*l.value);
    out_ += " AS varchar), ' ')";
    out_ += kLikeCollate;
    out_ += ')';
    char escape = 0;
    bool escape_known = !l.escape;
    if (l.escape) {
      if (const LiteralExpr* e = fixed_literal(*l.escape); e && e->literal == LiteralExpr::Kind::String && e->value.size() == 1) {
        escape = e->value[0];
        escape_known = true;
      }
    }
    const LiteralExpr* p = escape_known ? fixed_literal(*l.pattern) : nullptr;
    if (p && p->literal == LiteralExpr::Kind::String) {
      const LikePattern converted = like_pattern(p->value, escape);
      if (converted.regex) {
        out_ += l.negated ? " !~* " : " ~* ";
        out_ += quote_text(converted.text);
      } else {
        out_ += l.negated ? " NOT ILIKE " : " ILIKE ";
        out_ += quote_text(converted.text);
      }
      out_ += ')';
      return;
    }
    // a pattern made while the statement runs: % and _ only; its escape character, if any, is used
    out_ += l.negated ? " NOT ILIKE " : " ILIKE ";
    expr(*l.pattern);
    out_ += " ESCAPE ";
    if (l.escape) expr(*l.escape);
    else out_ += "''";
    out_ += ')';
  }

  void variable(const VariableExpr& v) override { slot(Slot{Slot::Kind::Variable, -1, v.name}, v.type); }

  void system_variable(const SystemVariableExpr& v, Slot::Kind k) override {
    // the session's server process, as @@SPID names SQL Server's session
    if (v.name == "spid") {
      out_ += "pg_backend_pid()";
      return;
    }
    slot(Slot{k, -1, ""}, k == Slot::Kind::Identity ? Type::decimal(38, 0) : Type::integer());
  }

  void compared(const Expr& e, bool text) override { collated(e, text); }
  void compared_with(const Expr& e, bool text) override { operand(e, text); }

  void in_subquery(const Query& q, bool text) override {
    if (!text) return query(q);
    out_ += "SELECT * FROM ";
    trimmed_subquery(q);
    out_ += " AS _t" + std::to_string(++derived_);
  }

  // ---- queries

  void core(const SelectCore& c, bool collate_text, const std::vector<OrderItem>* order,
            const std::vector<std::string>* names) override {
    // a grouped query names its keys again in its select list: literals are written in place, so
    // that PostgreSQL sees the same expression in both
    const bool was_in_place = literals_in_place_;
    if (!c.group_by.empty()) literals_in_place_ = true;
    struct Restore {
      bool& flag;
      bool value;
      ~Restore() { flag = value; }
    } restore{literals_in_place_, was_in_place};
    out_ += "SELECT ";
    if (c.distinct) out_ += "DISTINCT ";
    const bool by_collation = collate_text || c.distinct || !c.group_by.empty();
    select_list(c, names, collate_text, by_collation);
    core_clauses(c, order);
  }

  void star_column(const TableSource* t, const OutputColumn& col, bool collate_text, bool) override {
    if (collate_text && col.type.is_text()) out_ += "(rtrim(" + alias_of(t) + "." + quote(col.name) + ", ' '))" + std::string(kCollate);
    else out_ += alias_of(t) + "." + quote(col.name);
  }

  void select_item(const Expr& e, bool collate_text, bool by_collation) override {
    if (e.is_predicate()) {
      // a condition as a value is 1 or 0, as the embedded engine gives it
      out_ += "CASE WHEN ";
      expr(e);
      out_ += " THEN 1 ELSE 0 END";
    } else if (e.type.kind == TypeKind::Binary && !by_collation) {
      // bytes are read as the text they hold, as the embedded engine reads them
      out_ += "encode(";
      expr(e);
      out_ += ", 'escape')";
    } else {
      key(e, by_collation && e.type.is_text(), collate_text);
    }
  }

  void order_item(const OrderItem& item) override {
    if (item.position < 0) key(*item.expr, item.expr->type.is_text());
    // SQL Server sorts NULL before every value
    out_ += item.descending ? " DESC NULLS LAST" : " NULLS FIRST";
  }

  bool collate_right_arm(const Query& q) const override { return q.op != SetOp::Union || !q.all; }
  void close_arm() override { out_ += ") AS _u" + std::to_string(++derived_); }

  // ---- data changes

  void insert(const InsertStatement& s) override {
    insert_rows(s);
    const TableInfo& t = *s.info;
    // the key the row was given comes back with the insert (SCOPE_IDENTITY)
    if (t.identity >= 0) out_ += " RETURNING " + quote(t.columns[static_cast<std::size_t>(t.identity)].name);
  }

  // ---- definitions

  void create_table(const CreateTableStatement& s) override {
    out_ += s.temporary ? "CREATE TEMP TABLE " : "CREATE TABLE ";
    out_ += name(s.name) + " (";
    for (std::size_t i = 0; i < s.columns.size(); ++i) {
      const ColumnDefinition& c = s.columns[i];
      if (i) out_ += ", ";
      out_ += name(c.name) + " ";
      if (c.identity) {
        if (c.type.type.kind != TypeKind::Int) return fail("An identity column on PostgreSQL is of an integer type.");
        out_ += column_type(c.type) + " GENERATED BY DEFAULT AS IDENTITY";
        if (c.primary_key) out_ += " PRIMARY KEY";
        continue;
      }
      out_ += column_type(c.type);
      column_constraints(c);
    }
    table_constraints(s);
  }

  void default_value(const Expr& e) override {
    if (e.kind == ExprKind::Literal) {
      const auto& l = e.as<LiteralExpr>();
      if (l.ordinal >= 0) inline_literals_.push_back(l.ordinal);
      if (l.literal == LiteralExpr::Kind::String) out_ += quote_text(l.value);
      else if (l.literal == LiteralExpr::Kind::Null) out_ += "NULL";
      else out_ += l.value;
      return;
    }
    if (e.kind == ExprKind::Unary && e.as<UnaryExpr>().op == '-' && e.as<UnaryExpr>().operand->kind == ExprKind::Literal) {
      out_ += '-';
      return default_value(*e.as<UnaryExpr>().operand);
    }
    if (is_now(e)) {
      out_ += kNow;
      return;
    }
    fail("A column's default on PostgreSQL is a literal or getdate().");
  }

  void native(const SimpleStatement&) override {
    fail("The statement is one of the embedded engine's own and has no meaning on PostgreSQL.");
  }

  std::unique_ptr<SqlWriter> plain_writer() const override { return std::make_unique<Writer>(true); }
};

}  // namespace

std::unique_ptr<SqlWriter> PostgresPrinter::writer() const { return std::make_unique<Writer>(false); }

}  // namespace brenmoor254::db
