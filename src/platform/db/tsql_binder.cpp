#include "platform/db/tsql_binder.h"

#include <algorithm>

#include "platform/db/tsql_functions.h"
#include "platform/db/tsql_lexer.h"

namespace brenmoor254::db::tsql {

using detail::ascii_lower;

struct Binder::Scope {
  const Scope* outer = nullptr;
  std::vector<const TableSource*> sources;
  const std::vector<CommonTable>* ctes = nullptr;  // common tables defined at this level
  std::size_t visible_ctes = 0;                    // how many of them are defined so far
};

namespace {

DbError compile_error(std::string message) { return DbError::compile(std::move(message)); }

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : ".") + p;
  return out;
}

bool numeric_kind(TypeKind k) {
  return k == TypeKind::Int || k == TypeKind::Decimal || k == TypeKind::Float || k == TypeKind::Bit;
}

bool needs_conversion(const Type& from, const Type& to) {
  if (to.kind == TypeKind::Unknown || to.kind == TypeKind::Null) return false;
  if (from.kind == TypeKind::Null || from.kind == TypeKind::Unknown) return false;
  if (from.kind == to.kind) return false;
  if (numeric_kind(from.kind) && numeric_kind(to.kind)) return to.kind == TypeKind::Bit;
  return true;
}

std::string operator_name(BinaryOp op) {
  switch (op) {
    case BinaryOp::Add: return "add";
    case BinaryOp::Subtract: return "subtract";
    case BinaryOp::Multiply: return "multiply";
    case BinaryOp::Divide: return "divide";
    case BinaryOp::Modulo: return "modulo";
    case BinaryOp::BitAnd: return "&";
    case BinaryOp::BitOr: return "|";
    default: return "^";
  }
}

DbError incompatible(const Type& a, const Type& b, BinaryOp op) {
  return compile_error("The data types " + type_name(a) + " and " + type_name(b) + " are incompatible in the " +
                       operator_name(op) + " operator.");
}

// The result type of numeric arithmetic on two numeric (or open) operands.
Type arithmetic_type(BinaryOp op, const Type& a, const Type& b) {
  if (a.is_open() && b.is_open()) return Type::integer();
  if (a.is_open()) return b.kind == TypeKind::Bit ? Type::integer() : b;
  if (b.is_open()) return a.kind == TypeKind::Bit ? Type::integer() : a;
  if (a.kind == TypeKind::Float || b.kind == TypeKind::Float) return Type::floating();
  if (a.kind == TypeKind::Decimal || b.kind == TypeKind::Decimal) {
    switch (op) {
      case BinaryOp::Add:
      case BinaryOp::Subtract: return decimal_add(a, b);
      case BinaryOp::Multiply: return decimal_multiply(a, b);
      case BinaryOp::Divide: return decimal_divide(a, b);
      default: return decimal_modulo(a, b);
    }
  }
  const uint8_t bytes = std::max(a.kind == TypeKind::Int ? a.int_bytes : uint8_t{4},
                                 b.kind == TypeKind::Int ? b.int_bytes : uint8_t{4});
  return Type::integer(bytes);
}

bool is_literal(const ExprPtr& e, LiteralExpr::Kind k) {
  return e->kind == ExprKind::Literal && e->as<LiteralExpr>().literal == k;
}

// The number of characters of a UTF-8 text.
int32_t char_count(const std::string& s) {
  int32_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

void coerce(ExprPtr& e, const Type& to) {
  if (needs_conversion(e->type, to)) e = std::make_unique<ConvertExpr>(std::move(e), to);
}

void coerce_store(ExprPtr& e, const Type& to, ConvertMode mode) {
  if (e->type.kind == TypeKind::Null || to.kind == TypeKind::Unknown) return;
  // a text into a text column still passes the column's length and ANSI_PADDING rules
  const bool text_rules = to.kind == TypeKind::Text && to.length > 0;
  if (!text_rules && !needs_conversion(e->type, to) && !(to.kind == TypeKind::Int && e->type.kind != TypeKind::Int &&
                                                         numeric_kind(e->type.kind)) &&
      !(to.kind == TypeKind::Decimal && e->type.kind == TypeKind::Decimal && e->type.scale > to.scale))
    return;
  e = std::make_unique<ConvertExpr>(std::move(e), to, mode);
}

// ---- queries

Status Binder::query(Query& q, const Scope* outer) {
  Scope level;
  level.outer = outer;
  level.ctes = &q.ctes;
  for (std::size_t i = 0; i < q.ctes.size(); ++i) {
    level.visible_ctes = i;
    CommonTable& cte = q.ctes[i];
    for (std::size_t k = 0; k < i; ++k)
      if (q.ctes[k].name == cte.name)
        return compile_error("Duplicate common table expression name '" + cte.name + "' was specified.");
    BM_TRY(query(*cte.query, &level));
    if (!cte.columns.empty()) {
      if (cte.columns.size() != cte.query->outputs.size())
        return compile_error("'" + cte.name + "' has more columns than were specified in the column list.");
      for (std::size_t c = 0; c < cte.columns.size(); ++c) cte.query->outputs[c].name = cte.columns[c];
    }
  }
  level.visible_ctes = q.ctes.size();
  if (!q.is_compound()) {
    BM_TRY(core(*q.core, &level, &level));
    q.outputs = q.core->outputs;
  } else {
    BM_TRY(query(*q.left, &level));
    BM_TRY(query(*q.right, &level));
    const auto& l = q.left->outputs;
    const auto& r = q.right->outputs;
    if (l.size() != r.size()) {
      const char* op = q.op == SetOp::Union ? "UNION" : q.op == SetOp::Except ? "EXCEPT" : "INTERSECT";
      return compile_error(std::string("All queries combined using a ") + op +
                           ", INTERSECT or EXCEPT operator must have an equal number of expressions in their target "
                           "lists.");
    }
    q.outputs = l;
    for (std::size_t i = 0; i < l.size(); ++i) q.outputs[i].type = common_type(l[i].type, r[i].type);
    // the selects' values meet in the type of the column (1 UNION SELECT 'x' converts 'x')
    for (Query* arm : {q.left.get(), q.right.get()}) {
      if (arm->is_compound()) continue;
      std::size_t column = 0;
      for (SelectItem& item : arm->core->items) {
        if (item.expr->kind == ExprKind::Star) {
          column += item.expr->as<StarExpr>().columns.size();
          continue;
        }
        if (column < q.outputs.size()) coerce(item.expr, q.outputs[column].type);
        ++column;
      }
    }
  }
  return order_by(q, &level);
}

Status Binder::order_by(Query& q, const Scope* scope) {
  for (OrderItem& item : q.order_by) {
    ExprPtr& e = item.expr;
    if (is_literal(e, LiteralExpr::Kind::Number)) {
      const std::string& v = e->as<LiteralExpr>().value;
      const long n = v.find_first_not_of("0123456789") == std::string::npos && v.size() < 9 ? std::stol(v) : 0;
      if (n < 1 || static_cast<std::size_t>(n) > q.outputs.size())
        return compile_error("The ORDER BY position number " + v +
                             " is out of range of the number of items in the select list.");
      item.position = static_cast<int>(n - 1);
      e->type = q.outputs[static_cast<std::size_t>(item.position)].type;
      continue;
    }
    if (e->kind == ExprKind::Column && e->as<ColumnExpr>().parts.size() == 1) {
      // a select item's alias (any output name of a UNION)
      const std::string name = ascii_lower(e->as<ColumnExpr>().name());
      for (std::size_t i = 0; i < q.outputs.size() && item.position < 0; ++i)
        if (ascii_lower(q.outputs[i].name) == name && (q.is_compound() || q.outputs[i].alias))
          item.position = static_cast<int>(i);
      if (item.position >= 0) {
        e->type = q.outputs[static_cast<std::size_t>(item.position)].type;
        continue;
      }
    }
    if (q.is_compound())
      return compile_error(
          "ORDER BY items must appear in the select list if the statement contains a UNION, INTERSECT or EXCEPT "
          "operator.");
    // an expression over the query's tables: bound in the select's own scope
    Scope own;
    own.outer = scope;
    for (const auto& src : q.core->from) {
      std::vector<const TableSource*> stack{src.get()};
      while (!stack.empty()) {
        const TableSource* t = stack.back();
        stack.pop_back();
        if (t->kind == TableSource::Kind::Join) {
          stack.push_back(t->right.get());
          stack.push_back(t->left.get());
        } else {
          own.sources.push_back(t);
        }
      }
    }
    BM_TRY(expr(e, &own));
  }
  return Status::success();
}

Status Binder::core(SelectCore& c, const Scope* outer, const Scope* ctes) {
  Scope s;
  s.outer = outer;
  for (auto& src : c.from) BM_TRY(source(*src, outer, ctes, s));
  if (c.top) {
    BM_TRY(expr(c.top, &s));
    if (c.top->type.is_text()) coerce(c.top, Type::integer(8));
  }
  if (c.where) BM_TRY(expr(c.where, &s));
  for (auto& g : c.group_by) BM_TRY(expr(g, &s));
  if (c.having) BM_TRY(expr(c.having, &s));
  c.outputs.clear();
  for (SelectItem& item : c.items) {
    if (item.expr->kind == ExprKind::Star) {
      auto& star = item.expr->as<StarExpr>();
      star.columns.clear();
      const std::string q = ascii_lower(star.qualifier);
      bool matched = q.empty();
      for (const TableSource* t : s.sources) {
        if (!q.empty() && t->exposed != q) continue;
        matched = true;
        for (std::size_t i = 0; i < t->columns.size(); ++i) {
          star.columns.emplace_back(t, static_cast<int>(i));
          c.outputs.push_back(t->columns[i]);
        }
      }
      if (!matched) return compile_error("The object name '" + star.qualifier + "' is not valid.");
      if (q.empty() && s.sources.empty()) return compile_error("Must specify table to select from.");
      continue;
    }
    BM_TRY(expr(item.expr, &s));
    if (item.expr->is_predicate()) item.expr->type = Type::integer();
    OutputColumn out;
    out.type = item.expr->type;
    out.alias = item.has_alias;
    if (item.has_alias) out.name = item.alias;
    else if (item.expr->kind == ExprKind::Column) out.name = item.expr->as<ColumnExpr>().name();
    c.outputs.push_back(std::move(out));
  }
  return Status::success();
}

Status Binder::source(TableSource& t, const Scope* outer, const Scope* ctes, Scope& from) {
  if (t.kind == TableSource::Kind::Join) {
    const std::size_t first = from.sources.size();
    BM_TRY(source(*t.left, outer, ctes, from));
    BM_TRY(source(*t.right, outer, ctes, from));
    if (t.on) {
      // the condition sees the two sides of its own join only, as SQL Server binds it
      Scope on;
      on.outer = outer;
      on.sources.assign(from.sources.begin() + static_cast<std::ptrdiff_t>(first), from.sources.end());
      BM_TRY(expr(t.on, &on));
    }
    return Status::success();
  }
  t.columns.clear();
  if (t.kind == TableSource::Kind::Derived) {
    BM_TRY(query(*t.query, ctes));
    t.columns = t.query->outputs;
    if (!t.column_aliases.empty()) {
      if (t.column_aliases.size() != t.columns.size())
        return compile_error("'" + t.alias + "' has fewer columns than were specified in the column list.");
      for (std::size_t i = 0; i < t.columns.size(); ++i) t.columns[i].name = t.column_aliases[i];
    }
    t.exposed = ascii_lower(t.alias);
  } else {
    const std::vector<std::string>& parts = t.name;
    std::string lower = ascii_lower(parts.back());
    bool found = false;
    if (parts.size() == 1) {
      for (const Scope* s = ctes; s && !found; s = s->outer) {
        if (!s->ctes) continue;
        for (std::size_t i = 0; i < s->visible_ctes; ++i) {
          const CommonTable& cte = (*s->ctes)[i];
          if (cte.name != lower) continue;
          t.cte = cte.query.get();
          t.columns = cte.query->outputs;
          found = true;
          break;
        }
      }
    }
    if (!found) {
      std::string table_name = lower;
      bool schema_ok = parts.size() <= 2;
      if (parts.size() == 2) {
        const std::string schema = ascii_lower(parts[0]);
        if (schema == "information_schema") table_name = "information_schema_" + lower;
        else if (schema != "dbo") schema_ok = false;
      }
      if (schema_ok) {
        Result<const TableInfo*> found_table = schema_.table(table_name);
        if (!found_table) return found_table.error();
        t.table = found_table.value();
      }
      if (!t.table) return DbError::statement("Invalid object name '" + joined(parts) + "'.");
      for (const ColumnInfo& col : t.table->columns) t.columns.push_back({col.name, col.type});
    }
    t.exposed = ascii_lower(t.alias.empty() ? parts.back() : t.alias);
  }
  for (const TableSource* other : from.sources)
    if (!t.exposed.empty() && other->exposed == t.exposed)
      return compile_error("The objects \"" + t.exposed + "\" and \"" + other->exposed +
                           "\" in the FROM clause have the same exposed names. Use correlation names to distinguish "
                           "them.");
  from.sources.push_back(&t);
  return Status::success();
}

// ---- expressions

Status Binder::column(ColumnExpr& c, const Scope* scope) {
  const std::string name = ascii_lower(c.name());
  if (c.parts.size() == 1) {
    for (const Scope* s = scope; s; s = s->outer) {
      const TableSource* match = nullptr;
      int position = -1;
      for (const TableSource* t : s->sources) {
        for (std::size_t i = 0; i < t->columns.size(); ++i) {
          if (ascii_lower(t->columns[i].name) != name) continue;
          if (match && match != t) return compile_error("Ambiguous column name '" + c.name() + "'.");
          match = t;
          position = static_cast<int>(i);
        }
      }
      if (match) {
        c.source = match;
        c.column = position;
        c.type = match->columns[static_cast<std::size_t>(position)].type;
        return Status::success();
      }
    }
    return compile_error("Invalid column name '" + c.name() + "'.");
  }
  // table.column, schema.table.column
  const std::string qualifier = ascii_lower(c.parts[c.parts.size() - 2]);
  const bool with_schema = c.parts.size() >= 3;
  bool schema_ok = c.parts.size() <= 3;
  if (c.parts.size() == 3) schema_ok = ascii_lower(c.parts[0]) == "dbo";
  for (const Scope* s = scope; s && schema_ok; s = s->outer) {
    for (const TableSource* t : s->sources) {
      if (t->exposed != qualifier) continue;
      if (with_schema && !t->alias.empty()) continue;  // dbo.t.c cannot name an aliased t
      for (std::size_t i = 0; i < t->columns.size(); ++i) {
        if (ascii_lower(t->columns[i].name) != name) continue;
        c.source = t;
        c.column = static_cast<int>(i);
        c.type = t->columns[i].type;
        return Status::success();
      }
      return compile_error("Invalid column name '" + c.name() + "'.");
    }
  }
  return compile_error("The multi-part identifier \"" + joined(c.parts) + "\" could not be bound.");
}

Status Binder::compare(ExprPtr& left, ExprPtr& right, const Scope* scope, bool& text) {
  BM_TRY(expr(left, scope));
  BM_TRY(expr(right, scope));
  const Type a = left->type, b = right->type;
  text = false;
  if ((a.is_text() && (b.is_text() || b.is_open())) || (b.is_text() && a.is_open())) {
    text = true;
    return Status::success();
  }
  if (a.kind == TypeKind::Binary || b.kind == TypeKind::Binary) return Status::success();
  const Type t = common_type(a, b);
  coerce(left, t);
  coerce(right, t);
  return Status::success();
}

Status Binder::binary(BinaryExpr& b, const Scope* scope) {
  BM_TRY(expr(b.left, scope));
  BM_TRY(expr(b.right, scope));
  const Type x = b.left->type, y = b.right->type;
  if (b.left->is_predicate() || b.right->is_predicate())
    return compile_error("An expression of non-boolean type was expected where a condition was given.");
  const bool add = b.op == BinaryOp::Add, sub = b.op == BinaryOp::Subtract;
  if (add && ((x.is_text() && (y.is_text() || y.is_open())) || (x.is_open() && y.is_text()))) {
    b.arithmetic = Arithmetic::Concat;
    Type t = Type::text(x.is_text() && y.is_text() && x.length > 0 && y.length > 0 ? x.length + y.length : -1);
    t.unicode = x.unicode || y.unicode;
    b.type = t;
    return Status::success();
  }
  if ((add || sub) && (x.kind == TypeKind::Datetime || y.kind == TypeKind::Datetime)) {
    if (sub && y.kind == TypeKind::Datetime && x.kind != TypeKind::Datetime && !x.is_open())
      return incompatible(x, y, b.op);
    if (x.is_text()) coerce(b.left, Type::datetime());
    if (y.is_text()) coerce(b.right, Type::datetime());
    if ((!b.left->type.is_open() && !numeric_kind(b.left->type.kind) && b.left->type.kind != TypeKind::Datetime) ||
        (!b.right->type.is_open() && !numeric_kind(b.right->type.kind) && b.right->type.kind != TypeKind::Datetime))
      return incompatible(x, y, b.op);
    b.arithmetic = Arithmetic::DateDays;
    b.type = Type::datetime();
    return Status::success();
  }
  if (add && x.is_open() && y.is_open() && (x.kind == TypeKind::Unknown || y.kind == TypeKind::Unknown)) {
    b.arithmetic = Arithmetic::Dynamic;
    b.type = Type::unknown();
    return Status::success();
  }
  if (x.kind == TypeKind::Binary || y.kind == TypeKind::Binary || x.kind == TypeKind::Datetime ||
      y.kind == TypeKind::Datetime || (x.is_text() && y.is_text()))
    return incompatible(x, y, b.op);
  const bool bitwise = b.op == BinaryOp::BitAnd || b.op == BinaryOp::BitOr || b.op == BinaryOp::BitXor;
  // a text beside a number converts to the number's type
  if (x.is_text()) coerce(b.left, y.kind == TypeKind::Bit ? Type::integer() : y);
  if (y.is_text()) coerce(b.right, x.kind == TypeKind::Bit ? Type::integer() : x);
  const Type l = b.left->type, r = b.right->type;
  if (bitwise && (l.kind == TypeKind::Decimal || l.kind == TypeKind::Float || r.kind == TypeKind::Decimal ||
                  r.kind == TypeKind::Float))
    return incompatible(l, r, b.op);
  if (b.op == BinaryOp::Modulo && (l.kind == TypeKind::Float || r.kind == TypeKind::Float))
    return incompatible(l, r, b.op);
  b.arithmetic = Arithmetic::Number;
  b.type = arithmetic_type(b.op, l, r);
  return Status::success();
}

Status Binder::function(FunctionExpr& f, const Scope* scope) {
  const FunctionInfo* info = find_function(f.name);
  if (!info) return compile_error("'" + f.spelled + "' is not a recognized built-in function name.");
  f.info = info;
  const int n = static_cast<int>(f.args.size());
  if (n < info->min_args || (info->max_args >= 0 && n > info->max_args)) {
    std::string want = std::to_string(info->min_args);
    if (info->max_args != info->min_args)
      want += info->max_args < 0 ? " or more" : " to " + std::to_string(info->max_args);
    return compile_error("The " + f.spelled + " function requires " + want + " argument(s).");
  }
  for (std::size_t i = 0; i < f.args.size(); ++i) {
    ExprPtr& a = f.args[i];
    if (a->kind == ExprKind::Star) {
      if ((f.name != "count" && f.name != "count_big") || !a->as<StarExpr>().qualifier.empty() || f.distinct)
        return compile_error("Incorrect syntax near '*'.");
      a->type = Type::integer();
      continue;
    }
    BM_TRY(expr(a, scope));
    const bool condition = f.name == "iif" && i == 0;
    if (condition && !a->is_predicate())
      return compile_error("An expression of non-boolean type specified in a context where a condition is expected, near ','.");
    if (!condition && a->is_predicate()) return compile_error("Incorrect syntax near '" + f.spelled + "'.");
    switch (info->arg(i)) {
      case ArgKind::Text:
        if (!a->type.is_text()) coerce(a, Type::text(30));
        break;
      case ArgKind::Integer:
        if (a->type.is_text() || a->type.kind == TypeKind::Datetime) coerce(a, Type::integer());
        break;
      case ArgKind::Number:
        if (a->type.is_text()) coerce(a, Type::floating());
        else if (a->type.kind == TypeKind::Datetime)
          return compile_error("Operand type clash: datetime is incompatible with " + f.spelled + ".");
        break;
      case ArgKind::Datetime:
        if (a->type.is_text() || numeric_kind(a->type.kind)) coerce(a, Type::datetime());
        break;
      default: break;
    }
  }
  const auto arg_type = [&](std::size_t i) { return f.args[i]->type; };
  switch (info->result) {
    case ResultRule::Fixed: f.type = info->type; break;
    case ResultRule::FirstArg: f.type = arg_type(0); break;
    case ResultRule::TextOfFirst: {
      Type t = arg_type(0).is_text() ? arg_type(0) : Type::text(30);
      t.fixed = false;
      f.type = t;
      break;
    }
    case ResultRule::Common: {
      Type t = Type::null();
      for (std::size_t i = 0; i < f.args.size(); ++i) t = common_type(t, arg_type(i));
      for (auto& a : f.args) coerce(a, t);
      f.type = t;
      break;
    }
    case ResultRule::SumOf: {
      const Type a = arg_type(0);
      if (a.kind == TypeKind::Decimal) f.type = Type::decimal(38, a.scale);
      else if (a.kind == TypeKind::Int || a.kind == TypeKind::Bit) f.type = Type::integer(a.int_bytes == 8 ? 8 : 4);
      else f.type = a.is_open() ? Type::integer() : a;
      break;
    }
    case ResultRule::AverageOf: {
      const Type a = arg_type(0);
      if (a.kind == TypeKind::Decimal) f.type = Type::decimal(38, std::max<int>(a.scale, 6));
      else if (a.kind == TypeKind::Int || a.kind == TypeKind::Bit) f.type = Type::integer(a.int_bytes == 8 ? 8 : 4);
      else f.type = a.is_open() ? Type::floating() : a;
      break;
    }
  }
  if (f.name == "isnull") {
    // the replacement takes the first value's type (ISNULL(int_column, '') is 0); a NULL first value
    // takes the replacement's
    if (f.args[0]->type.kind == TypeKind::Null) f.type = arg_type(1);
    coerce(f.args[1], f.type);
  } else if (f.name == "iif") {
    const Type t = common_type(arg_type(1), arg_type(2));
    coerce(f.args[1], t);
    coerce(f.args[2], t);
    f.type = t;
  } else if (f.name == "nullif") {
    const Type t = common_type(arg_type(0), arg_type(1));
    if (!(t.is_text() && arg_type(0).is_text())) {
      coerce(f.args[0], t);
      coerce(f.args[1], t);
    }
  } else if (f.name == "datalength" || f.name == "len") {
    if (f.name == "len" && f.args[0]->type.kind == TypeKind::Null) f.type = Type::integer();
  } else if (f.name == "ceiling" || f.name == "floor") {
    if (f.type.kind == TypeKind::Decimal) f.type = Type::decimal(f.type.precision, 0);
  }
  if (f.type.kind == TypeKind::Null) f.type = Type::unknown();
  return Status::success();
}

Status Binder::expr(ExprPtr& e, const Scope* scope) {
  switch (e->kind) {
    case ExprKind::Literal: {
      auto& l = e->as<LiteralExpr>();
      switch (l.literal) {
        case LiteralExpr::Kind::String: {
          Type t = Type::text(std::max(1, char_count(l.value)));
          t.unicode = l.unicode;
          l.type = t;
          break;
        }
        case LiteralExpr::Kind::Number: l.type = type_of_number_literal(l.value); break;
        case LiteralExpr::Kind::Null: l.type = Type::null(); break;
      }
      return Status::success();
    }
    case ExprKind::Column: return column(e->as<ColumnExpr>(), scope);
    case ExprKind::Variable: {
      auto& v = e->as<VariableExpr>();
      auto it = variables_.find(v.name);
      if (it == variables_.end()) return compile_error("Must declare the scalar variable \"" + v.spelled + "\".");
      v.type = it->second;
      return Status::success();
    }
    case ExprKind::SystemVariable: {
      auto& v = e->as<SystemVariableExpr>();
      if (v.name == "identity") v.type = Type::decimal(38, 0);
      else if (v.name == "rowcount" || v.name == "trancount" || v.name == "error" || v.name == "spid") v.type = Type::integer();
      else return compile_error("Must declare the scalar variable \"@@" + v.name + "\".");
      return Status::success();
    }
    case ExprKind::Star: return compile_error("Incorrect syntax near '*'.");
    case ExprKind::Unary: {
      auto& u = e->as<UnaryExpr>();
      BM_TRY(expr(u.operand, scope));
      const Type t = u.operand->type;
      if (u.operand->is_predicate() || (!t.is_open() && !numeric_kind(t.kind)) ||
          (u.op == '~' && (t.kind == TypeKind::Decimal || t.kind == TypeKind::Float)))
        return compile_error("Operand data type " + type_name(t) + " is invalid for " +
                             (u.op == '-' ? "minus" : u.op == '+' ? "plus" : "~") + " operator.");
      u.type = t.kind == TypeKind::Bit || t.is_open() ? Type::integer() : t;
      return Status::success();
    }
    case ExprKind::Binary: return binary(e->as<BinaryExpr>(), scope);
    case ExprKind::Function: return function(e->as<FunctionExpr>(), scope);
    case ExprKind::Cast: {
      auto& c = e->as<CastExpr>();
      BM_TRY(expr(c.operand, scope));
      if (c.operand->is_predicate()) return compile_error("Incorrect syntax near 'AS'.");
      if (c.style) {
        BM_TRY(expr(c.style, scope));
        if (!c.style->type.is_numeric() && !c.style->type.is_open())
          return compile_error("Argument data type " + type_name(c.style->type) +
                               " is invalid for argument 3 of convert function.");
      }
      Type t = c.target.type;
      // CAST and CONVERT to a text type without a length make it 30 characters long
      if (t.is_text() && t.length == 1 && c.target.text.find('(') == std::string::npos) t.length = 30;
      c.type = t;
      return Status::success();
    }
    case ExprKind::Case: {
      auto& c = e->as<CaseExpr>();
      if (c.operand) {
        BM_TRY(expr(c.operand, scope));
        Type t = c.operand->type;
        for (auto& [when, then] : c.whens) {
          BM_TRY(expr(when, scope));
          t = common_type(t, when->type);
        }
        c.text_compare = t.is_text();
        if (!c.text_compare) {
          coerce(c.operand, t);
          for (auto& w : c.whens) coerce(w.first, t);
        }
      } else {
        for (auto& w : c.whens) {
          BM_TRY(expr(w.first, scope));
          if (!w.first->is_predicate())
            return compile_error("An expression of non-boolean type specified in a context where a condition is "
                                 "expected, near 'THEN'.");
        }
      }
      Type result = Type::null();
      for (auto& w : c.whens) {
        BM_TRY(expr(w.second, scope));
        result = common_type(result, w.second->type);
      }
      if (c.otherwise) {
        BM_TRY(expr(c.otherwise, scope));
        result = common_type(result, c.otherwise->type);
      }
      for (auto& w : c.whens) coerce(w.second, result);
      if (c.otherwise) coerce(c.otherwise, result);
      c.type = result.kind == TypeKind::Null ? Type::unknown() : result;
      return Status::success();
    }
    case ExprKind::Subquery: {
      auto& s = e->as<SubqueryExpr>();
      BM_TRY(query(*s.query, scope));
      if (s.query->outputs.size() != 1)
        return compile_error(
            "Only one expression can be specified in the select list when the subquery is not introduced with "
            "EXISTS.");
      s.type = s.query->outputs[0].type;
      return Status::success();
    }
    case ExprKind::Compare: {
      auto& c = e->as<CompareExpr>();
      if (c.quantifier != Quantifier::None) {
        const bool as_in = (c.quantifier == Quantifier::Any && c.op == CompareOp::Eq) ||
                           (c.quantifier == Quantifier::All && c.op == CompareOp::Ne);
        if (!as_in) return compile_error("The embedded engine supports = ANY and <> ALL only.");
        // x = ANY (q) is x IN (q), x <> ALL (q) is x NOT IN (q)
        auto in = std::make_unique<InExpr>(c.pos);
        in->value = std::move(c.left);
        in->subquery = std::move(c.right->as<SubqueryExpr>().query);
        in->negated = c.quantifier == Quantifier::All;
        e = std::move(in);
        return expr(e, scope);
      }
      BM_TRY(compare(c.left, c.right, scope, c.text));
      c.type = Type::bit();
      return Status::success();
    }
    case ExprKind::Between: {
      auto& b = e->as<BetweenExpr>();
      BM_TRY(expr(b.value, scope));
      BM_TRY(expr(b.low, scope));
      BM_TRY(expr(b.high, scope));
      const Type t = common_type(common_type(b.value->type, b.low->type), b.high->type);
      b.text = t.is_text() || (b.value->type.is_text() && b.low->type.is_open() && b.high->type.is_open());
      if (!b.text) {
        coerce(b.value, t);
        coerce(b.low, t);
        coerce(b.high, t);
      }
      b.type = Type::bit();
      return Status::success();
    }
    case ExprKind::In: {
      auto& in = e->as<InExpr>();
      BM_TRY(expr(in.value, scope));
      Type t = in.value->type;
      if (in.subquery) {
        BM_TRY(query(*in.subquery, scope));
        if (in.subquery->outputs.size() != 1)
          return compile_error(
              "Only one expression can be specified in the select list when the subquery is not introduced with "
              "EXISTS.");
        t = common_type(t, in.subquery->outputs[0].type);
      } else {
        for (auto& item : in.list) {
          BM_TRY(expr(item, scope));
          t = common_type(t, item->type);
        }
      }
      in.text = t.is_text();
      if (!in.text) {
        coerce(in.value, t);
        for (auto& item : in.list) coerce(item, t);
      }
      in.type = Type::bit();
      return Status::success();
    }
    case ExprKind::Like: {
      auto& l = e->as<LikeExpr>();
      BM_TRY(expr(l.value, scope));
      BM_TRY(expr(l.pattern, scope));
      if (!l.value->type.is_text()) coerce(l.value, Type::text(30));
      if (!l.pattern->type.is_text()) coerce(l.pattern, Type::text(30));
      if (l.escape) {
        BM_TRY(expr(l.escape, scope));
        if (!l.escape->type.is_text()) coerce(l.escape, Type::text(1));
      }
      l.type = Type::bit();
      return Status::success();
    }
    case ExprKind::IsNull: {
      auto& n = e->as<IsNullExpr>();
      BM_TRY(expr(n.value, scope));
      n.type = Type::bit();
      return Status::success();
    }
    case ExprKind::Exists: {
      auto& x = e->as<ExistsExpr>();
      BM_TRY(query(*x.query, scope));
      x.type = Type::bit();
      return Status::success();
    }
    case ExprKind::Not: {
      auto& n = e->as<NotExpr>();
      BM_TRY(expr(n.operand, scope));
      if (!n.operand->is_predicate())
        return compile_error("An expression of non-boolean type specified in a context where a condition is expected, near 'NOT'.");
      n.type = Type::bit();
      return Status::success();
    }
    case ExprKind::Logical: {
      auto& l = e->as<LogicalExpr>();
      BM_TRY(expr(l.left, scope));
      BM_TRY(expr(l.right, scope));
      if (!l.left->is_predicate() || !l.right->is_predicate())
        return compile_error(std::string("An expression of non-boolean type specified in a context where a condition is "
                                         "expected, near '") +
                             (l.is_and ? "AND" : "OR") + "'.");
      l.type = Type::bit();
      return Status::success();
    }
    case ExprKind::Convert: return expr(e->as<ConvertExpr>().operand, scope);
  }
  return Status::success();
}

// ---- statements

Status Binder::insert(InsertStatement& s) {
  const std::vector<std::string>& parts = s.table;
  std::string name = ascii_lower(parts.back());
  bool schema_ok = parts.size() == 1 || (parts.size() == 2 && ascii_lower(parts[0]) == "dbo");
  if (schema_ok) {
    Result<const TableInfo*> found = schema_.table(name);
    if (!found) return found.error();
    s.info = found.value();
  }
  if (!s.info) return DbError::statement("Invalid object name '" + joined(parts) + "'.");
  const TableInfo& t = *s.info;
  s.targets.clear();
  if (s.columns.empty()) {
    // every column but the identity key, in the table's order
    for (std::size_t i = 0; i < t.columns.size(); ++i)
      if (static_cast<int>(i) != t.identity) s.targets.push_back(static_cast<int>(i));
  } else {
    for (const std::string& c : s.columns) {
      const int p = t.position(ascii_lower(c));
      if (p < 0) return compile_error("Invalid column name '" + c + "'.");
      if (std::find(s.targets.begin(), s.targets.end(), p) != s.targets.end())
        return compile_error("The column name '" + c + "' is specified more than once in the SET clause or column "
                             "list of an INSERT. A column cannot be assigned more than one value in the same clause. "
                             "Modify the clause to make sure that a column is updated only once. If this statement "
                             "updates or inserts columns into a view, column aliasing can conceal the duplication in "
                             "your code.");
      s.targets.push_back(p);
    }
  }
  const auto mismatch = [&](std::size_t given) -> Status {
    if (given == s.targets.size()) return Status::success();
    if (s.columns.empty())
      return compile_error("Column name or number of supplied values does not match table definition.");
    return compile_error(given < s.targets.size()
                             ? "There are more columns in the INSERT statement than values specified in the VALUES "
                               "clause. The number of values in the VALUES clause must match the number of columns "
                               "specified in the INSERT statement."
                             : "There are fewer columns in the INSERT statement than values specified in the VALUES "
                               "clause. The number of values in the VALUES clause must match the number of columns "
                               "specified in the INSERT statement.");
  };
  for (auto& row : s.rows) {
    BM_TRY(mismatch(row.size()));
    for (std::size_t i = 0; i < row.size(); ++i) {
      BM_TRY(expr(row[i], nullptr));
      if (row[i]->is_predicate()) return compile_error("Incorrect syntax near '='.");
      coerce_store(row[i], t.columns[static_cast<std::size_t>(s.targets[i])].type, ConvertMode::Store);
    }
  }
  if (s.select) {
    BM_TRY(query(*s.select, nullptr));
    BM_TRY(mismatch(s.select->outputs.size()));
    // the values convert to the columns' types in every select of the query
    std::vector<Query*> arms{s.select.get()};
    while (!arms.empty()) {
      Query* q = arms.back();
      arms.pop_back();
      if (q->is_compound()) {
        arms.push_back(q->left.get());
        arms.push_back(q->right.get());
        continue;
      }
      std::size_t column = 0;
      for (SelectItem& item : q->core->items) {
        if (item.expr->kind == ExprKind::Star) {
          column += item.expr->as<StarExpr>().columns.size();
          continue;
        }
        if (column < s.targets.size())
          coerce_store(item.expr, t.columns[static_cast<std::size_t>(s.targets[column])].type, ConvertMode::Store);
        ++column;
      }
    }
  }
  return Status::success();
}

Status Binder::update(UpdateStatement& s) {
  if (!s.from.empty()) return compile_error("The embedded engine does not support UPDATE ... FROM.");
  Scope scope;
  BM_TRY(source(*s.target, nullptr, nullptr, scope));
  if (!s.target->table) return compile_error("The embedded engine updates tables only.");
  s.updated = s.target.get();
  const TableInfo& t = *s.target->table;
  for (Assignment& a : s.sets) {
    auto& c = a.column->as<ColumnExpr>();
    BM_TRY(column(c, &scope));
    a.target = c.column;
    BM_TRY(expr(a.value, &scope));
    if (a.value->is_predicate()) return compile_error("Incorrect syntax near '='.");
    coerce_store(a.value, t.columns[static_cast<std::size_t>(a.target)].type, ConvertMode::Store);
  }
  if (s.where) BM_TRY(expr(s.where, &scope));
  return Status::success();
}

Status Binder::remove(DeleteStatement& s) {
  Scope scope;
  if (s.from.empty()) {
    BM_TRY(source(*s.target, nullptr, nullptr, scope));
    s.deleted = s.target.get();
  } else {
    for (auto& src : s.from) BM_TRY(source(*src, nullptr, nullptr, scope));
    const std::string name = ascii_lower(s.target->name.back());
    for (const TableSource* t : scope.sources)
      if (t->exposed == name && t->table) s.deleted = t;
    if (!s.deleted) {
      BM_TRY(source(*s.target, nullptr, nullptr, scope));
      s.deleted = s.target.get();
    }
  }
  if (!s.deleted->table) return compile_error("The embedded engine deletes from tables only.");
  if (s.where) BM_TRY(expr(s.where, &scope));
  return Status::success();
}

Status Binder::create_table(CreateTableStatement& s) {
  for (std::size_t i = 0; i < s.columns.size(); ++i) {
    for (std::size_t k = 0; k < i; ++k)
      if (ascii_lower(s.columns[k].name) == ascii_lower(s.columns[i].name))
        return compile_error("Column names in each table must be unique. Column name '" + s.columns[i].name +
                             "' in table '" + s.name + "' is specified more than once.");
    if (s.columns[i].default_value) BM_TRY(expr(s.columns[i].default_value, nullptr));
  }
  return Status::success();
}

Status Binder::bind(Statement& s) {
  switch (s.kind) {
    case StmtKind::Select: return query(*s.as<SelectStatement>().query, nullptr);
    case StmtKind::Insert: return insert(s.as<InsertStatement>());
    case StmtKind::Update: return update(s.as<UpdateStatement>());
    case StmtKind::Delete: return remove(s.as<DeleteStatement>());
    case StmtKind::CreateTable: return create_table(s.as<CreateTableStatement>());
    case StmtKind::CreateView: return query(*s.as<CreateViewStatement>().query, nullptr);
    default: return Status::success();
  }
}

Status Binder::bind_value(ExprPtr& e, const Type* target) {
  BM_TRY(expr(e, nullptr));
  if (target) {
    if (e->is_predicate()) return compile_error("Incorrect syntax near '='.");
    coerce_store(e, *target, ConvertMode::Assign);
  }
  return Status::success();
}

}  // namespace brenmoor254::db::tsql
