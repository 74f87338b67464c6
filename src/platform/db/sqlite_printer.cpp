#include "platform/db/sqlite_printer.h"

#include <unordered_map>

#include "platform/db/printer_common.h"
#include "platform/db/schema_info.h"

namespace brenmoor254::db {

using namespace tsql;

namespace {

constexpr std::string_view kCollation = " COLLATE bm_ci";
constexpr std::string_view kDdlNow = "(strftime('%Y-%m-%d %H:%M:%f','now','localtime'))";

constexpr SqlWriter::Words kWords{
    "The statement cannot be written for the embedded engine.",
    "The embedded engine does not support TOP ... PERCENT.",
    "The embedded engine drops one object per statement.",
    "rowid",
};

class Writer final : public SqlWriter {
 public:
  // plain: for a view stored in the schema, which the sqlite3 shell must be able to read: no
  // function or collation of the engine's own, literals written in place.
  explicit Writer(bool plain) : SqlWriter(plain, kWords) {}

 private:
  std::unordered_map<std::string, int> named_slots_;

  void needs_engine(std::string_view what) {
    if (plain_) fail("The embedded engine cannot keep " + std::string(what) + " in a view.");
  }

  void slot(Slot s) {
    slots_.push_back(std::move(s));
    out_ += "?" + std::to_string(slots_.size());
  }
  void named_slot(const std::string& key, Slot s) {
    auto it = named_slots_.find(key);
    if (it != named_slots_.end()) {
      out_ += "?" + std::to_string(it->second);
      return;
    }
    slot(std::move(s));
    named_slots_[key] = static_cast<int>(slots_.size());
  }
  void parameter(Slot s, const Type&) override { slot(std::move(s)); }

  // ---- expressions

  // A comparison key: a text compared, sorted or grouped by the collation's rules.
  void key(const Expr& e, bool text) override {
    if (!text || plain_) return expr(e);
    out_ += '(';
    expr(e);
    out_ += ')';
    out_ += kCollation;
  }

  // A literal or a variable: a value bound to the statement, from which the index range of the
  // texts equal to it is made when it is bound.
  static std::optional<Slot> bound_value(const Expr& e) {
    if (e.kind == ExprKind::Literal) {
      const auto& l = e.as<LiteralExpr>();
      if (l.literal != LiteralExpr::Kind::String || l.ordinal < 0) return std::nullopt;
      return Slot{Slot::Kind::Literal, l.ordinal, "", Slot::Derived::None};
    }
    if (e.kind == ExprKind::Variable) return Slot{Slot::Kind::Variable, -1, e.as<VariableExpr>().name, Slot::Derived::None};
    return std::nullopt;
  }
  std::string derived_slot(Slot s, Slot::Derived d) {
    s.derived = d;
    slots_.push_back(std::move(s));
    return "?" + std::to_string(slots_.size());
  }
  // A column of a table whose index orders it without regard to ASCII case.
  static const ColumnInfo* nocase_column(const Expr& e) {
    if (e.kind != ExprKind::Column) return nullptr;
    const auto& c = e.as<ColumnExpr>();
    if (!c.source || !c.source->table) return nullptr;
    const ColumnInfo& info = c.source->table->columns[static_cast<std::size_t>(c.column)];
    return info.nocase && info.indexed ? &info : nullptr;
  }

  void compare(const CompareExpr& c) override {
    static constexpr std::string_view ops[] = {" = ", " <> ", " < ", " <= ", " > ", " >= "};
    const std::string_view op = ops[static_cast<int>(c.op)];
    if (c.text && !plain_ && c.op == CompareOp::Eq) {
      // A text column compared with a value: the collation decides, and the column's own index
      // (ASCII letters without case) is used through a range that holds every text the collation
      // takes for equal; the range's bounds are made from the value when it is bound.
      const bool left_column = nocase_column(*c.left) && bound_value(*c.right);
      const bool right_column = !left_column && nocase_column(*c.right) && bound_value(*c.left);
      if (left_column || right_column) {
        const Expr& col = left_column ? *c.left : *c.right;
        const Expr& other = left_column ? *c.right : *c.left;
        const std::size_t start = out_.size();
        expr(other);
        const std::string v = out_.substr(start);
        out_.resize(start);
        column(col.as<ColumnExpr>());
        const std::string column_text = out_.substr(start);
        out_.resize(start);
        const Slot source = *bound_value(other);
        const std::string low = derived_slot(source, Slot::Derived::LowBound);
        const std::string high = derived_slot(source, Slot::Derived::HighBound);
        const ColumnExpr& ce = col.as<ColumnExpr>();
        const ColumnInfo& info = *nocase_column(ce);
        out_ += "(" + column_text + " = " + v + std::string(kCollation) + " AND ";
        if (info.leads_composite) {
          // the first column of an index of several: its values in the range, found by the index,
          // let the index find the rest of the key too
          const std::string name = quote(info.name);
          out_ += column_text + " IN (SELECT DISTINCT " + name + " FROM " + quote(ce.source->table->name) + " WHERE " +
                  name + " >= " + low + " AND " + name + " < " + high + "))";
        } else {
          out_ += column_text + " >= " + low + " AND " + column_text + " < " + high + ")";
        }
        return;
      }
    }
    out_ += '(';
    expr(*c.left);
    out_ += op;
    key(*c.right, c.text);
    out_ += ')';
  }

  // too long fails the statement; trailing blanks are not stored (ANSI_PADDING off)
  std::string stored_text(const std::string& converted, int length) override {
    needs_engine("a stored text");
    return "bm_store_text(" + converted + ", " + std::to_string(length) + ")";
  }
  std::string padded_text(const std::string& converted, int length) override {
    needs_engine("a conversion");
    return "bm_pad(" + converted + ", " + std::to_string(length) + ")";
  }

  void conversion(const Expr& operand, const Type& to, const Expr* style, int explicit_length, ConvertMode mode) override {
    const Type from = operand.type;
    const auto call = [&](std::string_view fn, std::string_view tail = "") {
      needs_engine("a conversion");
      out_ += fn;
      out_ += '(';
      expr(operand);
      out_ += tail;
      out_ += ')';
    };
    switch (to.kind) {
      case TypeKind::Text: {
        const std::size_t start = out_.size();
        switch (from.kind) {
          case TypeKind::Text:
            // a style on a text that holds a datetime formats it as the datetime (as the engine
            // always did; SQL Server would return the text as it is)
            if (style && !plain_) {
              out_ += "bm_convert_text(";
              expr(operand);
              out_ += ", ";
              expr(*style);
              out_ += ')';
            } else {
              expr(operand);
            }
            break;
          case TypeKind::Int:
          case TypeKind::Bit:
          case TypeKind::Binary: out_ += "CAST("; expr(operand); out_ += " AS TEXT)"; break;
          case TypeKind::Decimal: call("bm_decimal_text", ", " + std::to_string(from.scale)); break;
          case TypeKind::Float: call("bm_float_text"); break;
          case TypeKind::Datetime: {
            needs_engine("a conversion");
            out_ += "bm_convert_text(";
            expr(operand);
            out_ += ", ";
            if (style) expr(*style);
            else out_ += "0";
            out_ += ')';
            break;
          }
          default: call("bm_text"); break;
        }
        const std::string converted = out_.substr(start);
        out_.resize(start);
        return text_length(converted, to, explicit_length, mode);
      }
      case TypeKind::Int:
        switch (from.kind) {
          case TypeKind::Int:
          case TypeKind::Bit: expr(operand); return;
          case TypeKind::Decimal:
          case TypeKind::Float: out_ += "CAST("; expr(operand); out_ += " AS INTEGER)"; return;
          case TypeKind::Datetime: call("bm_datetime_days"); return;
          default: call("bm_int"); return;
        }
      case TypeKind::Decimal:
        switch (from.kind) {
          case TypeKind::Int:
          case TypeKind::Bit: expr(operand); return;
          case TypeKind::Decimal:
          case TypeKind::Float: out_ += "round("; expr(operand); out_ += ", " + std::to_string(to.scale) + ")"; return;
          case TypeKind::Datetime: call("bm_datetime_number"); return;
          default: call("bm_decimal", ", " + std::to_string(to.scale)); return;
        }
      case TypeKind::Float:
        switch (from.kind) {
          case TypeKind::Int:
          case TypeKind::Bit:
          case TypeKind::Decimal: out_ += "CAST("; expr(operand); out_ += " AS REAL)"; return;
          case TypeKind::Float: expr(operand); return;
          case TypeKind::Datetime: call("bm_datetime_number"); return;
          default: call("bm_float"); return;
        }
      case TypeKind::Datetime:
        if (from.kind == TypeKind::Datetime) return expr(operand);
        if (style && from.is_text()) {
          needs_engine("a conversion");
          out_ += "bm_datetime(";
          expr(operand);
          out_ += ", ";
          expr(*style);
          out_ += ')';
          return;
        }
        return call("bm_datetime");
      case TypeKind::Bit:
        if (from.is_numeric()) {
          out_ += "(";
          expr(operand);
          out_ += " <> 0)";
          return;
        }
        return call("bm_bit");
      case TypeKind::Binary: out_ += "CAST("; expr(operand); out_ += " AS BLOB)"; return;
      default: expr(operand); return;
    }
  }
  void function(const FunctionExpr& f) override {
    const FunctionInfo& info = *f.info;
    const std::string& n = f.name;
    if (n == "scope_identity") return named_slot("@scope_identity", Slot{Slot::Kind::ScopeIdentity, -1, ""});
    if (common_function(f)) return;
    if (n == "min" || n == "max" || n == "sum" || n == "avg") return aggregate(f, "CAST(", " AS INTEGER)");
    if (n == "concat") return concat_function(f, "ifnull(", ", '')");
    if (n == "datalength") {
      const Type t = f.args[0]->type;
      if (!(t.is_text() || t.is_open() || t.kind == TypeKind::Binary)) return fixed_datalength(*f.args[0]);
      out_ += t.unicode ? "(2 * length(" : "(length(";
      expr(*f.args[0]);
      out_ += "))";
      return;
    }
    const std::string_view form = info.forms[static_cast<std::size_t>(Target::Sqlite)];
    if (form.find("bm_") != std::string_view::npos) needs_engine("the function " + f.spelled);
    function_form(f, form);
  }

  void binary(const BinaryExpr& b) override {
    switch (b.arithmetic) {
      case Arithmetic::Concat: return concat(b);
      case Arithmetic::Dynamic:
        needs_engine("\"+\" of untyped values");
        out_ += "bm_add(";
        expr(*b.left);
        out_ += ", ";
        expr(*b.right);
        out_ += ')';
        return;
      case Arithmetic::DateDays: {
        needs_engine("date arithmetic");
        const bool left_date = b.left->type.kind == TypeKind::Datetime;
        const Expr& date = left_date ? *b.left : *b.right;
        const Expr& days = left_date ? *b.right : *b.left;
        out_ += b.op == BinaryOp::Subtract ? "bm_subtract_days(" : "bm_add_days(";
        expr(date);
        out_ += ", ";
        expr(days);
        out_ += ')';
        return;
      }
      case Arithmetic::Number: break;
    }
    const bool integral = b.type.kind == TypeKind::Int;
    switch (b.op) {
      case BinaryOp::Divide:
        needs_engine("division");
        out_ += '(';
        if (!integral) out_ += "CAST(";
        expr(*b.left);
        if (!integral) out_ += " AS REAL)";
        out_ += " / bm_nonzero(";
        expr(*b.right);
        out_ += "))";
        return;
      case BinaryOp::Modulo:
        needs_engine("modulo");
        out_ += integral ? "(" : "bm_modulo(";
        expr(*b.left);
        out_ += integral ? " % bm_nonzero(" : ", ";
        expr(*b.right);
        out_ += integral ? "))" : ")";
        return;
      case BinaryOp::BitXor:
        out_ += "((";
        expr(*b.left);
        out_ += " | ";
        expr(*b.right);
        out_ += ") - (";
        expr(*b.left);
        out_ += " & ";
        expr(*b.right);
        out_ += "))";
        return;
      default: break;
    }
    static constexpr std::string_view ops[] = {" + ", " - ", " * ", " / ", " % ", " & ", " | ", " ^ "};
    operators(b, ops);
  }

  void variable(const VariableExpr& v) override { named_slot("@" + v.name, Slot{Slot::Kind::Variable, -1, v.name}); }
  void system_variable(const SystemVariableExpr& v, Slot::Kind k) override { named_slot("@@" + v.name, Slot{k, -1, ""}); }

  void compared(const Expr& e, bool text) override { key(e, text); }
  void compared_with(const Expr& e, bool) override { expr(e); }
  void in_subquery(const Query& q, bool) override { query(q); }

  void like(const LikeExpr& l) override {
    if (plain_) {
      out_ += '(';
      expr(*l.value);
      out_ += l.negated ? " NOT LIKE " : " LIKE ";
      expr(*l.pattern);
      if (l.escape) {
        out_ += " ESCAPE ";
        expr(*l.escape);
      }
      out_ += ')';
      return;
    }
    out_ += l.negated ? "(NOT bm_like(" : "(bm_like(";
    expr(*l.value);
    out_ += ", ";
    expr(*l.pattern);
    if (l.escape) {
      out_ += ", ";
      expr(*l.escape);
    }
    out_ += "))";
  }

  // ---- queries

  void core(const SelectCore& c, bool collate_text, const std::vector<OrderItem>* order,
            const std::vector<std::string>* names) override {
    out_ += "SELECT ";
    if (c.distinct) out_ += "DISTINCT ";
    const bool by_collation = collate_text || c.distinct;
    select_list(c, names, collate_text, by_collation);
    core_clauses(c, order);
  }

  void star_column(const TableSource* t, const OutputColumn& col, bool, bool by_collation) override {
    const bool text = by_collation && col.type.is_text() && !plain_;
    if (text) out_ += '(';
    out_ += alias_of(t) + "." + quote(col.name);
    if (text) out_ += ')' + std::string(kCollation);
  }

  void select_item(const Expr& e, bool, bool by_collation) override { key(e, by_collation && e.type.is_text()); }

  void order_item(const OrderItem& item) override {
    const bool text = item.expr->type.is_text() && !plain_;
    if (item.position < 0) key(*item.expr, text);
    else if (text) out_ += kCollation;
    if (item.descending) out_ += " DESC";
  }

  // ---- definitions

  void create_table(const CreateTableStatement& s) override {
    out_ += s.temporary ? "CREATE TEMP TABLE " : "CREATE TABLE ";
    out_ += quote(s.name) + " (";
    bool have_key = !s.primary_key.empty();
    for (const auto& c : s.columns)
      if (c.primary_key && !c.identity) have_key = true;
    for (std::size_t i = 0; i < s.columns.size(); ++i) {
      const ColumnDefinition& c = s.columns[i];
      if (i) out_ += ", ";
      out_ += quote(c.name) + " ";
      if (c.identity) {
        if (have_key || c.type.type.kind != TypeKind::Int)
          return fail("The embedded engine makes an identity column of an integer type the table's primary key.");
        out_ += "INTEGER PRIMARY KEY";
        continue;
      }
      out_ += c.type.text;
      if (c.type.type.is_text()) out_ += " COLLATE NOCASE";
      column_constraints(c);
    }
    table_constraints(s);
  }

  void default_value(const Expr& e) override {
    if (e.kind == ExprKind::Literal) return literal(e.as<LiteralExpr>(), true);
    if (e.kind == ExprKind::Unary && e.as<UnaryExpr>().op == '-' && e.as<UnaryExpr>().operand->kind == ExprKind::Literal) {
      out_ += '-';
      return literal(e.as<UnaryExpr>().operand->as<LiteralExpr>(), true);
    }
    if (is_now(e)) {
      out_ += kDdlNow;
      return;
    }
    fail("The embedded engine takes a literal or getdate() as a column's default.");
  }

  void native(const SimpleStatement& s) override { out_ += s.text; }

  std::unique_ptr<SqlWriter> plain_writer() const override { return std::make_unique<Writer>(true); }
};

}  // namespace

std::unique_ptr<SqlWriter> SqlitePrinter::writer() const { return std::make_unique<Writer>(false); }

}  // namespace brenmoor254::db
