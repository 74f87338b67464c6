#include "platform/db/sqlite_printer.h"

#include <unordered_map>

#include "platform/db/schema_info.h"

namespace brenmoor254::db {

using namespace tsql;

namespace {

constexpr std::string_view kCollation = " COLLATE bm_ci";
constexpr std::string_view kDdlNow = "(strftime('%Y-%m-%d %H:%M:%f','now','localtime'))";

std::string quote(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

std::string quote_text(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

class Writer {
 public:
  // plain: for a view stored in the schema, which the sqlite3 shell must be able to read: no
  // function or collation of the engine's own, literals written in place.
  explicit Writer(bool plain) : plain_(plain) {}

  PrintedStatement take() {
    PrintedStatement p;
    p.sql = std::move(out_);
    p.slots = std::move(slots_);
    p.inline_literals = std::move(inline_literals_);
    return p;
  }
  bool failed() const { return error_.has_value(); }
  DbError error() const { return *error_; }

  // ---- statements

  void statement(const Statement& s) {
    switch (s.kind) {
      case StmtKind::Select: query(*s.as<SelectStatement>().query); break;
      case StmtKind::Insert: insert(s.as<InsertStatement>()); break;
      case StmtKind::Update: update(s.as<UpdateStatement>()); break;
      case StmtKind::Delete: remove(s.as<DeleteStatement>()); break;
      case StmtKind::CreateTable: create_table(s.as<CreateTableStatement>()); break;
      case StmtKind::CreateIndex: create_index(s.as<CreateIndexStatement>()); break;
      case StmtKind::CreateView: create_view(s.as<CreateViewStatement>()); break;
      case StmtKind::Drop: drop(s.as<DropStatement>()); break;
      case StmtKind::Native: out_ += s.as<SimpleStatement>().text; break;
      default: fail("The statement cannot be written for the embedded engine.");
    }
  }

  void value(const Expr& e) {
    out_ += "SELECT ";
    expr(e);
  }

  void condition(const Expr& e) {
    out_ += "SELECT CASE WHEN ";
    expr(e);
    out_ += " THEN 1 ELSE 0 END";
  }

 private:
  bool plain_;
  std::string out_;
  std::vector<Slot> slots_;
  std::vector<int> inline_literals_;
  std::unordered_map<std::string, int> named_slots_;
  std::unordered_map<const TableSource*, std::string> aliases_;
  int derived_ = 0;
  std::optional<DbError> error_;

  void fail(std::string message) {
    if (!error_) error_ = DbError::compile(std::move(message));
  }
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

  const std::string& alias_of(const TableSource* t) {
    auto it = aliases_.find(t);
    if (it != aliases_.end()) return it->second;
    std::string a = t->exposed.empty() ? "_d" + std::to_string(++derived_) : t->exposed;
    return aliases_.emplace(t, quote(a)).first->second;
  }

  // ---- expressions

  void literal(const LiteralExpr& l, bool in_place) {
    if (l.literal == LiteralExpr::Kind::Null) {
      out_ += "NULL";
      return;
    }
    if (in_place || plain_ || l.ordinal < 0) {
      if (l.ordinal >= 0) inline_literals_.push_back(l.ordinal);
      if (l.literal == LiteralExpr::Kind::String) {
        if (l.value.find('\0') != std::string::npos) return fail("A text with a NUL character cannot be written here.");
        out_ += quote_text(l.value);
      } else {
        out_ += l.value;
      }
      return;
    }
    Slot s;
    s.kind = Slot::Kind::Literal;
    s.literal = l.ordinal;
    slot(std::move(s));
  }

  void column(const ColumnExpr& c) {
    if (!c.source) return fail("Invalid column name '" + c.name() + "'.");
    out_ += alias_of(c.source);
    out_ += '.';
    out_ += quote(c.source->columns[static_cast<std::size_t>(c.column)].name);
  }

  // A comparison key: a text compared, sorted or grouped by the collation's rules.
  void key(const Expr& e, bool text) {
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

  void compare(const CompareExpr& c) {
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

  void conversion(const Expr& operand, const Type& to, const Expr* style, int explicit_length, ConvertMode mode) {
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
        if (mode == ConvertMode::Store && to.length > 0) {
          // too long fails the statement; trailing blanks are not stored (ANSI_PADDING off)
          needs_engine("a stored text");
          out_ += "bm_store_text(" + converted + ", " + std::to_string(to.length) + ")";
        } else if (explicit_length > 0 && to.fixed) {
          needs_engine("a conversion");
          out_ += "bm_pad(" + converted + ", " + std::to_string(explicit_length) + ")";
        } else if (explicit_length > 0) {
          out_ += "substr(" + converted + ", 1, " + std::to_string(explicit_length) + ")";
        } else if (mode == ConvertMode::Assign && to.length > 0) {
          out_ += "substr(" + converted + ", 1, " + std::to_string(to.length) + ")";
        } else {
          out_ += converted;
        }
        return;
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

  void function(const FunctionExpr& f) {
    const FunctionInfo& info = *f.info;
    const std::string& n = f.name;
    if (n == "scope_identity") return named_slot("@scope_identity", Slot{Slot::Kind::ScopeIdentity, -1, ""});
    if (n == "count" || n == "count_big") {
      out_ += "count(";
      if (f.args[0]->kind == ExprKind::Star) {
        out_ += "*)";
        return;
      }
      if (f.distinct) out_ += "DISTINCT ";
      key(*f.args[0], f.distinct && f.args[0]->type.is_text());
      out_ += ')';
      return;
    }
    if (n == "min" || n == "max" || n == "sum" || n == "avg") {
      const bool integer_average = n == "avg" && f.type.kind == TypeKind::Int;
      if (integer_average) out_ += "CAST(";
      out_ += n;
      out_ += '(';
      if (f.distinct) out_ += "DISTINCT ";
      key(*f.args[0], (n == "min" || n == "max" || f.distinct) && f.args[0]->type.is_text());
      out_ += ')';
      if (integer_average) out_ += " AS INTEGER)";
      return;
    }
    if (n == "concat") {
      out_ += '(';
      for (std::size_t i = 0; i < f.args.size(); ++i) {
        if (i) out_ += " || ";
        out_ += "ifnull(";
        expr(*f.args[i]);
        out_ += ", '')";
      }
      out_ += ')';
      return;
    }
    if (n == "nullif") {
      out_ += "CASE WHEN ";
      out_ += '(';
      expr(*f.args[0]);
      out_ += " = ";
      key(*f.args[1], f.args[0]->type.is_text() && f.args[1]->type.is_text());
      out_ += ") THEN NULL ELSE ";
      expr(*f.args[0]);
      out_ += " END";
      return;
    }
    if (n == "iif") {
      out_ += "CASE WHEN ";
      expr(*f.args[0]);
      out_ += " THEN ";
      expr(*f.args[1]);
      out_ += " ELSE ";
      expr(*f.args[2]);
      out_ += " END";
      return;
    }
    if (n == "datalength") {
      const Type t = f.args[0]->type;
      if (t.is_text() || t.is_open() || t.kind == TypeKind::Binary) {
        out_ += t.unicode ? "(2 * length(" : "(length(";
        expr(*f.args[0]);
        out_ += "))";
        return;
      }
      const int bytes = t.kind == TypeKind::Int ? t.int_bytes : t.kind == TypeKind::Bit ? 1 : t.kind == TypeKind::Decimal ? 9 : 8;
      out_ += "CASE WHEN ";
      expr(*f.args[0]);
      out_ += " IS NULL THEN NULL ELSE " + std::to_string(bytes) + " END";
      return;
    }
    const std::string_view form = info.forms[static_cast<std::size_t>(Target::Sqlite)];
    if (form.empty()) return fail("'" + f.spelled + "' is not a recognized built-in function name.");
    if (form.find("bm_") != std::string_view::npos) needs_engine("the function " + f.spelled);
    for (std::size_t i = 0; i < form.size(); ++i) {
      if (form[i] != '$') {
        out_ += form[i];
        continue;
      }
      if (form.compare(i, 5, "$part") == 0) {
        out_ += quote_text(f.datepart);
        i += 4;
      } else if (i + 1 < form.size() && form[i + 1] == '*') {
        for (std::size_t a = 0; a < f.args.size(); ++a) {
          if (a) out_ += ", ";
          expr(*f.args[a]);
        }
        ++i;
      } else if (i + 1 < form.size() && form[i + 1] >= '1' && form[i + 1] <= '9') {
        const std::size_t a = static_cast<std::size_t>(form[i + 1] - '1');
        if (a < f.args.size()) expr(*f.args[a]);
        else out_ += "NULL";
        ++i;
      } else {
        out_ += form[i];
      }
    }
  }

  void binary(const BinaryExpr& b) {
    switch (b.arithmetic) {
      case Arithmetic::Concat:
        out_ += '(';
        expr(*b.left);
        out_ += " || ";
        expr(*b.right);
        out_ += ')';
        return;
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
    out_ += '(';
    expr(*b.left);
    out_ += ops[static_cast<int>(b.op)];
    expr(*b.right);
    out_ += ')';
  }

  void expr(const Expr& e) {
    if (failed()) return;
    switch (e.kind) {
      case ExprKind::Literal: return literal(e.as<LiteralExpr>(), false);
      case ExprKind::Column: return column(e.as<ColumnExpr>());
      case ExprKind::Variable: {
        const auto& v = e.as<VariableExpr>();
        if (plain_) return fail("A view cannot use the variable " + v.spelled + ".");
        return named_slot("@" + v.name, Slot{Slot::Kind::Variable, -1, v.name});
      }
      case ExprKind::SystemVariable: {
        const auto& v = e.as<SystemVariableExpr>();
        if (plain_) return fail("A view cannot use @@" + v.name + ".");
        Slot::Kind k = v.name == "identity" ? Slot::Kind::Identity
                       : v.name == "rowcount" ? Slot::Kind::RowCount
                       : v.name == "trancount" ? Slot::Kind::TranCount
                                               : Slot::Kind::Error;
        return named_slot("@@" + v.name, Slot{k, -1, ""});
      }
      case ExprKind::Star: return fail("Incorrect syntax near '*'.");
      case ExprKind::Unary: {
        const auto& u = e.as<UnaryExpr>();
        out_ += u.op == '-' ? "(-" : u.op == '~' ? "(~" : "(";
        expr(*u.operand);
        out_ += ')';
        return;
      }
      case ExprKind::Binary: return binary(e.as<BinaryExpr>());
      case ExprKind::Function: return function(e.as<FunctionExpr>());
      case ExprKind::Cast: {
        // CAST and CONVERT to a text type cut the text to the type's length (and char pads it)
        const auto& c = e.as<CastExpr>();
        return conversion(*c.operand, c.type, c.style.get(), c.type.is_text() ? c.type.length : 0,
                          ConvertMode::Implicit);
      }
      case ExprKind::Convert: {
        const auto& c = e.as<ConvertExpr>();
        return conversion(*c.operand, c.type, nullptr, 0, c.mode);
      }
      case ExprKind::Case: {
        const auto& c = e.as<CaseExpr>();
        out_ += "CASE";
        if (c.operand) {
          out_ += ' ';
          key(*c.operand, c.text_compare);
        }
        for (const auto& [when, then] : c.whens) {
          out_ += " WHEN ";
          expr(*when);
          out_ += " THEN ";
          expr(*then);
        }
        if (c.otherwise) {
          out_ += " ELSE ";
          expr(*c.otherwise);
        }
        out_ += " END";
        return;
      }
      case ExprKind::Subquery:
        out_ += '(';
        query(*e.as<SubqueryExpr>().query);
        out_ += ')';
        return;
      case ExprKind::Compare: return compare(e.as<CompareExpr>());
      case ExprKind::Between: {
        const auto& b = e.as<BetweenExpr>();
        out_ += '(';
        key(*b.value, b.text);
        out_ += b.negated ? " NOT BETWEEN " : " BETWEEN ";
        expr(*b.low);
        out_ += " AND ";
        expr(*b.high);
        out_ += ')';
        return;
      }
      case ExprKind::In: {
        const auto& in = e.as<InExpr>();
        out_ += '(';
        key(*in.value, in.text);
        out_ += in.negated ? " NOT IN (" : " IN (";
        if (in.subquery) {
          query(*in.subquery);
        } else {
          for (std::size_t i = 0; i < in.list.size(); ++i) {
            if (i) out_ += ", ";
            expr(*in.list[i]);
          }
        }
        out_ += "))";
        return;
      }
      case ExprKind::Like: {
        const auto& l = e.as<LikeExpr>();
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
        return;
      }
      case ExprKind::IsNull: {
        const auto& n = e.as<IsNullExpr>();
        out_ += '(';
        expr(*n.value);
        out_ += n.negated ? " IS NOT NULL)" : " IS NULL)";
        return;
      }
      case ExprKind::Exists:
        out_ += "EXISTS (";
        query(*e.as<ExistsExpr>().query);
        out_ += ')';
        return;
      case ExprKind::Not:
        out_ += "(NOT ";
        expr(*e.as<NotExpr>().operand);
        out_ += ')';
        return;
      case ExprKind::Logical: {
        const auto& l = e.as<LogicalExpr>();
        out_ += '(';
        expr(*l.left);
        out_ += l.is_and ? " AND " : " OR ";
        expr(*l.right);
        out_ += ')';
        return;
      }
    }
  }

  // ---- queries

  void source(const TableSource& t) {
    switch (t.kind) {
      case TableSource::Kind::Table:
        if (t.cte) out_ += quote(t.name.back());
        else out_ += quote(t.table->name);
        out_ += " AS ";
        out_ += alias_of(&t);
        return;
      case TableSource::Kind::Derived:
        out_ += '(';
        query(*t.query, false, t.column_aliases.empty() ? nullptr : &t.column_aliases);
        out_ += ") AS ";
        out_ += alias_of(&t);
        return;
      case TableSource::Kind::Join: {
        source(*t.left);
        static constexpr std::string_view joins[] = {" JOIN ", " LEFT JOIN ", " RIGHT JOIN ", " FULL JOIN ", " CROSS JOIN "};
        out_ += joins[static_cast<int>(t.join)];
        const bool nested = t.right->kind == TableSource::Kind::Join;
        if (nested) out_ += '(';
        source(*t.right);
        if (nested) out_ += ')';
        if (t.on) {
          out_ += " ON ";
          expr(*t.on);
        }
        return;
      }
    }
  }

  // collate_text: the text outputs distinguish rows by the collation (DISTINCT, UNION).
  // names: the output columns' names when a derived table or a common table renames them.
  void core(const SelectCore& c, bool collate_text, const std::vector<OrderItem>* order,
            const std::vector<std::string>* names) {
    out_ += "SELECT ";
    if (c.distinct) out_ += "DISTINCT ";
    const bool by_collation = collate_text || c.distinct;
    bool first = true;
    std::size_t output = 0;
    for (const SelectItem& item : c.items) {
      if (item.expr->kind == ExprKind::Star) {
        for (const auto& [t, i] : item.expr->as<StarExpr>().columns) {
          if (!first) out_ += ", ";
          first = false;
          const OutputColumn& col = t->columns[static_cast<std::size_t>(i)];
          const bool text = by_collation && col.type.is_text() && !plain_;
          if (text) out_ += '(';
          out_ += alias_of(t) + "." + quote(col.name);
          if (text) out_ += ')' + std::string(kCollation);
          out_ += " AS " + quote(names && output < names->size() ? (*names)[output] : col.name);
          ++output;
        }
        continue;
      }
      if (!first) out_ += ", ";
      first = false;
      key(*item.expr, by_collation && item.expr->type.is_text());
      const std::string& name = names && output < names->size() ? (*names)[output] : c.outputs[output].name;
      if (!name.empty()) out_ += " AS " + quote(name);
      ++output;
    }
    if (!c.from.empty()) {
      out_ += " FROM ";
      for (std::size_t i = 0; i < c.from.size(); ++i) {
        if (i) out_ += ", ";
        source(*c.from[i]);
      }
    }
    if (c.where) {
      out_ += " WHERE ";
      expr(*c.where);
    }
    if (!c.group_by.empty()) {
      out_ += " GROUP BY ";
      for (std::size_t i = 0; i < c.group_by.size(); ++i) {
        if (i) out_ += ", ";
        key(*c.group_by[i], c.group_by[i]->type.is_text());
      }
    }
    if (c.having) {
      out_ += " HAVING ";
      expr(*c.having);
    }
    if (order) order_by(*order);
    if (c.top) {
      if (c.top_percent) return fail("The embedded engine does not support TOP ... PERCENT.");
      out_ += " LIMIT ";
      expr(*c.top);
    }
  }

  void order_by(const std::vector<OrderItem>& items) {
    if (items.empty()) return;
    out_ += " ORDER BY ";
    for (std::size_t i = 0; i < items.size(); ++i) {
      const OrderItem& item = items[i];
      if (i) out_ += ", ";
      const bool text = item.expr->type.is_text() && !plain_;
      if (item.position >= 0) {
        out_ += std::to_string(item.position + 1);
        if (item.expr->kind == ExprKind::Literal && item.expr->as<LiteralExpr>().ordinal >= 0)
          inline_literals_.push_back(item.expr->as<LiteralExpr>().ordinal);
        if (text) out_ += kCollation;
      } else {
        key(*item.expr, text);
      }
      if (item.descending) out_ += " DESC";
    }
  }

  void ctes(const Query& q) {
    if (q.ctes.empty()) return;
    out_ += "WITH ";
    for (std::size_t i = 0; i < q.ctes.size(); ++i) {
      if (i) out_ += ", ";
      out_ += quote(q.ctes[i].name) + " AS (";
      query(*q.ctes[i].query, false, q.ctes[i].columns.empty() ? nullptr : &q.ctes[i].columns);
      out_ += ')';
    }
    out_ += ' ';
  }

  // names: as in core(); the first select of a UNION names the columns.
  void query(const Query& q, bool collate_text = false, const std::vector<std::string>* names = nullptr) {
    ctes(q);
    if (!q.is_compound()) {
      core(*q.core, collate_text, &q.order_by, names);
      return;
    }
    compound_arm(*q.left, collate_text || q.op != SetOp::Union || !q.all, names);
    static constexpr std::string_view ops[] = {" UNION ", " EXCEPT ", " INTERSECT "};
    out_ += ops[static_cast<int>(q.op)];
    if (q.all) out_ += "ALL ";
    compound_arm(*q.right, false, nullptr);
    order_by(q.order_by);
  }

  // An arm of UNION/EXCEPT/INTERSECT: SQLite takes no ORDER BY or LIMIT there, so such an arm is
  // a query of its own.
  void compound_arm(const Query& q, bool collate_text, const std::vector<std::string>* names) {
    const bool wrap = !q.ctes.empty() || (!q.is_compound() && (q.core->top || !q.order_by.empty()));
    if (!wrap) return query(q, collate_text, names);
    out_ += "SELECT * FROM (";
    query(q, collate_text, names);
    out_ += ')';
  }

  // ---- data changes

  void insert(const InsertStatement& s) {
    const TableInfo& t = *s.info;
    out_ += "INSERT INTO " + quote(t.name);
    if (s.default_values) {
      out_ += " DEFAULT VALUES";
      return;
    }
    out_ += " (";
    for (std::size_t i = 0; i < s.targets.size(); ++i) {
      if (i) out_ += ", ";
      out_ += quote(t.columns[static_cast<std::size_t>(s.targets[i])].name);
    }
    out_ += ')';
    if (s.select) {
      out_ += ' ';
      query(*s.select);
      return;
    }
    out_ += " VALUES ";
    for (std::size_t r = 0; r < s.rows.size(); ++r) {
      if (r) out_ += ", ";
      out_ += '(';
      for (std::size_t i = 0; i < s.rows[r].size(); ++i) {
        if (i) out_ += ", ";
        expr(*s.rows[r][i]);
      }
      out_ += ')';
    }
  }

  void update(const UpdateStatement& s) {
    out_ += "UPDATE " + quote(s.updated->table->name) + " AS " + alias_of(s.updated) + " SET ";
    for (std::size_t i = 0; i < s.sets.size(); ++i) {
      if (i) out_ += ", ";
      out_ += quote(s.updated->table->columns[static_cast<std::size_t>(s.sets[i].target)].name) + " = ";
      expr(*s.sets[i].value);
    }
    if (s.where) {
      out_ += " WHERE ";
      expr(*s.where);
    }
  }

  void remove(const DeleteStatement& s) {
    if (s.from.empty()) {
      out_ += "DELETE FROM " + quote(s.deleted->table->name) + " AS " + alias_of(s.deleted);
      if (s.where) {
        out_ += " WHERE ";
        expr(*s.where);
      }
      return;
    }
    // DELETE t FROM t JOIN ...: the rows of t the join finds
    out_ += "DELETE FROM " + quote(s.deleted->table->name) + " WHERE rowid IN (SELECT " + alias_of(s.deleted) +
            ".rowid FROM ";
    // a target that none of the FROM tables names is joined with them
    if (s.deleted == s.target.get()) {
      source(*s.target);
      out_ += ", ";
    }
    for (std::size_t i = 0; i < s.from.size(); ++i) {
      if (i) out_ += ", ";
      source(*s.from[i]);
    }
    if (s.where) {
      out_ += " WHERE ";
      expr(*s.where);
    }
    out_ += ')';
  }

  // ---- definitions

  void create_table(const CreateTableStatement& s) {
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
      if (c.not_null) out_ += " NOT NULL";
      if (c.primary_key) out_ += " PRIMARY KEY";
      if (c.unique) out_ += " UNIQUE";
      if (c.default_value) {
        out_ += " DEFAULT ";
        default_value(*c.default_value);
      }
    }
    if (!s.primary_key.empty()) {
      out_ += ", PRIMARY KEY (";
      for (std::size_t i = 0; i < s.primary_key.size(); ++i) out_ += (i ? ", " : "") + quote(s.primary_key[i]);
      out_ += ')';
    }
    for (const auto& u : s.unique) {
      out_ += ", UNIQUE (";
      for (std::size_t i = 0; i < u.size(); ++i) out_ += (i ? ", " : "") + quote(u[i]);
      out_ += ')';
    }
    out_ += ')';
  }

  void default_value(const Expr& e) {
    if (e.kind == ExprKind::Literal) return literal(e.as<LiteralExpr>(), true);
    if (e.kind == ExprKind::Unary && e.as<UnaryExpr>().op == '-' && e.as<UnaryExpr>().operand->kind == ExprKind::Literal) {
      out_ += '-';
      return literal(e.as<UnaryExpr>().operand->as<LiteralExpr>(), true);
    }
    if (e.kind == ExprKind::Function && (e.as<FunctionExpr>().name == "getdate" || e.as<FunctionExpr>().name == "sysdatetime")) {
      out_ += kDdlNow;
      return;
    }
    fail("The embedded engine takes a literal or getdate() as a column's default.");
  }

  void create_index(const CreateIndexStatement& s) {
    out_ += s.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
    out_ += quote(s.name) + " ON " + quote(s.table) + " (";
    for (std::size_t i = 0; i < s.columns.size(); ++i) {
      if (i) out_ += ", ";
      out_ += quote(s.columns[i].first);
      if (s.columns[i].second) out_ += " DESC";
    }
    out_ += ')';
  }

  void create_view(const CreateViewStatement& s) {
    out_ += "CREATE VIEW " + quote(s.name);
    if (!s.columns.empty()) {
      out_ += " (";
      for (std::size_t i = 0; i < s.columns.size(); ++i) out_ += (i ? ", " : "") + quote(s.columns[i]);
      out_ += ')';
    }
    out_ += " AS ";
    Writer plain(true);
    plain.aliases_ = aliases_;
    plain.query(*s.query);
    if (plain.failed()) return fail(plain.error().message);
    out_ += plain.out_;
  }

  void drop(const DropStatement& s) {
    if (s.names.size() != 1) return fail("The embedded engine drops one object per statement.");
    static constexpr std::string_view words[] = {"DROP TABLE ", "DROP VIEW ", "DROP INDEX "};
    out_ += words[static_cast<int>(s.object)];
    if (s.if_exists) out_ += "IF EXISTS ";
    out_ += quote(s.names[0]);
  }
};

template <class F>
Result<PrintedStatement> print(F&& f) {
  Writer w(false);
  f(w);
  if (w.failed()) return w.error();
  return w.take();
}

}  // namespace

Result<PrintedStatement> SqlitePrinter::statement(const Statement& s) const {
  return print([&](Writer& w) { w.statement(s); });
}

Result<PrintedStatement> SqlitePrinter::value(const Expr& e) const {
  return print([&](Writer& w) { w.value(e); });
}

Result<PrintedStatement> SqlitePrinter::condition(const Expr& e) const {
  return print([&](Writer& w) { w.condition(e); });
}

}  // namespace brenmoor254::db
