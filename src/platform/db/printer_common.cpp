#include "platform/db/printer_common.h"

#include "platform/db/schema_info.h"

namespace brenmoor254::db {

using namespace tsql;

std::string SqlWriter::quote(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

std::string SqlWriter::quote_text(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

PrintedStatement SqlWriter::take() {
  PrintedStatement p;
  p.sql = std::move(out_);
  p.slots = std::move(slots_);
  p.inline_literals = std::move(inline_literals_);
  return p;
}

// ---- statements

void SqlWriter::statement(const Statement& s) {
  switch (s.kind) {
    case StmtKind::Select: query(*s.as<SelectStatement>().query); break;
    case StmtKind::Insert: insert(s.as<InsertStatement>()); break;
    case StmtKind::Update: update(s.as<UpdateStatement>()); break;
    case StmtKind::Delete: remove(s.as<DeleteStatement>()); break;
    case StmtKind::CreateTable: create_table(s.as<CreateTableStatement>()); break;
    case StmtKind::CreateIndex: create_index(s.as<CreateIndexStatement>()); break;
    case StmtKind::CreateView: create_view(s.as<CreateViewStatement>()); break;
    case StmtKind::Drop: drop(s.as<DropStatement>()); break;
    case StmtKind::Native: native(s.as<SimpleStatement>()); break;
    default: fail(std::string(words_.unknown_statement));
  }
}

void SqlWriter::value(const Expr& e) {
  out_ += "SELECT ";
  expr(e);
}

void SqlWriter::condition(const Expr& e) {
  out_ += "SELECT CASE WHEN ";
  expr(e);
  out_ += " THEN 1 ELSE 0 END";
}

const std::string& SqlWriter::alias_of(const TableSource* t) {
  auto it = aliases_.find(t);
  if (it != aliases_.end()) return it->second;
  std::string a = t->exposed.empty() ? "_d" + std::to_string(++derived_) : t->exposed;
  return aliases_.emplace(t, quote(a)).first->second;
}

// ---- expressions

void SqlWriter::expr(const Expr& e) {
  if (failed()) return;
  switch (e.kind) {
    case ExprKind::Literal: return literal(e.as<LiteralExpr>(), false);
    case ExprKind::Column: return column(e.as<ColumnExpr>());
    case ExprKind::Variable: {
      const auto& v = e.as<VariableExpr>();
      if (plain_) return fail("A view cannot use the variable " + v.spelled + ".");
      return variable(v);
    }
    case ExprKind::SystemVariable: {
      const auto& v = e.as<SystemVariableExpr>();
      if (plain_) return fail("A view cannot use @@" + v.name + ".");
      const Slot::Kind k = v.name == "identity" ? Slot::Kind::Identity
                           : v.name == "rowcount" ? Slot::Kind::RowCount
                           : v.name == "trancount" ? Slot::Kind::TranCount
                                                   : Slot::Kind::Error;
      return system_variable(v, k);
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
      return conversion(*c.operand, c.type, c.style.get(), c.type.is_text() ? c.type.length : 0, ConvertMode::Implicit);
    }
    case ExprKind::Convert: {
      const auto& c = e.as<ConvertExpr>();
      return conversion(*c.operand, c.type, nullptr, 0, c.mode);
    }
    case ExprKind::Subquery:
      out_ += '(';
      query(*e.as<SubqueryExpr>().query);
      out_ += ')';
      return;
    case ExprKind::Compare: return compare(e.as<CompareExpr>());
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
    case ExprKind::Case: {
      const auto& c = e.as<CaseExpr>();
      out_ += "CASE";
      if (c.operand) {
        out_ += ' ';
        compared(*c.operand, c.text_compare);
      }
      for (const auto& [when, then] : c.whens) {
        out_ += " WHEN ";
        if (c.operand) compared_with(*when, c.text_compare);
        else expr(*when);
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
    case ExprKind::Between: {
      const auto& b = e.as<BetweenExpr>();
      out_ += '(';
      compared(*b.value, b.text);
      out_ += b.negated ? " NOT BETWEEN " : " BETWEEN ";
      compared_with(*b.low, b.text);
      out_ += " AND ";
      compared_with(*b.high, b.text);
      out_ += ')';
      return;
    }
    case ExprKind::In: {
      const auto& in = e.as<InExpr>();
      out_ += '(';
      compared(*in.value, in.text);
      out_ += in.negated ? " NOT IN (" : " IN (";
      if (in.subquery) {
        in_subquery(*in.subquery, in.text);
      } else {
        listed(in.list, [&](const auto& item) { compared_with(*item, in.text); });
      }
      out_ += "))";
      return;
    }
    case ExprKind::Like: return like(e.as<LikeExpr>());
  }
}

void SqlWriter::literal(const LiteralExpr& l, bool in_place) {
  if (l.literal == LiteralExpr::Kind::Null) {
    out_ += "NULL";
    return;
  }
  if (in_place || literals_in_place() || l.ordinal < 0) {
    if (l.ordinal >= 0) inline_literals_.push_back(l.ordinal);
    if (l.literal == LiteralExpr::Kind::String) {
      if (l.value.find('\0') != std::string::npos) return fail("A text with a NUL character cannot be written here.");
      out_ += text_literal(l.value);
    } else {
      out_ += l.value;
    }
    return;
  }
  Slot s;
  s.kind = Slot::Kind::Literal;
  s.literal = l.ordinal;
  parameter(std::move(s), l.type);
}

void SqlWriter::column(const ColumnExpr& c) {
  if (!c.source) return fail("Invalid column name '" + c.name() + "'.");
  out_ += alias_of(c.source);
  out_ += '.';
  out_ += quote(c.source->columns[static_cast<std::size_t>(c.column)].name);
}

bool SqlWriter::common_function(const FunctionExpr& f) {
  const std::string& n = f.name;
  if (n == "count" || n == "count_big") {
    out_ += "count(";
    if (f.args[0]->kind == ExprKind::Star) {
      out_ += "*)";
      return true;
    }
    if (f.distinct) out_ += "DISTINCT ";
    key(*f.args[0], f.distinct && f.args[0]->type.is_text());
    out_ += ')';
    return true;
  }
  if (n == "nullif") {
    const bool text = f.args[0]->type.is_text() && f.args[1]->type.is_text();
    out_ += "CASE WHEN (";
    compared_with(*f.args[0], text);
    out_ += " = ";
    compared(*f.args[1], text);
    out_ += ") THEN NULL ELSE ";
    expr(*f.args[0]);
    out_ += " END";
    return true;
  }
  if (n == "iif") {
    out_ += "CASE WHEN ";
    expr(*f.args[0]);
    out_ += " THEN ";
    expr(*f.args[1]);
    out_ += " ELSE ";
    expr(*f.args[2]);
    out_ += " END";
    return true;
  }
  return false;
}

void SqlWriter::concat_function(const FunctionExpr& f, std::string_view open, std::string_view close) {
  out_ += '(';
  for (std::size_t i = 0; i < f.args.size(); ++i) {
    if (i) out_ += " || ";
    out_ += open;
    expr(*f.args[i]);
    out_ += close;
  }
  out_ += ')';
}

void SqlWriter::aggregate(const FunctionExpr& f, std::string_view open, std::string_view close) {
  const std::string& n = f.name;
  const bool integer_average = n == "avg" && f.type.kind == TypeKind::Int;
  if (integer_average) out_ += open;
  out_ += n;
  out_ += '(';
  if (f.distinct) out_ += "DISTINCT ";
  key(*f.args[0], (n == "min" || n == "max" || f.distinct) && f.args[0]->type.is_text());
  out_ += ')';
  if (integer_average) out_ += close;
}

void SqlWriter::text_length(const std::string& converted, const Type& to, int explicit_length, ConvertMode mode) {
  if (mode == ConvertMode::Store && to.length > 0) {
    out_ += stored_text(converted, to.length);
  } else if (explicit_length > 0 && to.fixed) {
    out_ += padded_text(converted, explicit_length);
  } else if (explicit_length > 0) {
    out_ += "substr(" + converted + ", 1, " + std::to_string(explicit_length) + ")";
  } else if (mode == ConvertMode::Assign && to.length > 0) {
    out_ += "substr(" + converted + ", 1, " + std::to_string(to.length) + ")";
  } else {
    out_ += converted;
  }
}

bool SqlWriter::is_now(const Expr& e) {
  return e.kind == ExprKind::Function && (e.as<FunctionExpr>().name == "getdate" || e.as<FunctionExpr>().name == "sysdatetime");
}

void SqlWriter::fixed_datalength(const Expr& arg) {
  const Type t = arg.type;
  const int bytes = t.kind == TypeKind::Int ? t.int_bytes : t.kind == TypeKind::Bit ? 1 : t.kind == TypeKind::Decimal ? 9 : 8;
  out_ += "CASE WHEN ";
  expr(arg);
  out_ += " IS NULL THEN NULL ELSE " + std::to_string(bytes) + " END";
}

void SqlWriter::function_form(const FunctionExpr& f, std::string_view form) {
  if (form.empty()) return fail("'" + f.spelled + "' is not a recognized built-in function name.");
  for (std::size_t i = 0; i < form.size(); ++i) {
    if (form[i] != '$') {
      out_ += form[i];
      continue;
    }
    if (form.compare(i, 5, "$part") == 0) {
      out_ += quote_text(f.datepart);
      i += 4;
    } else if (i + 1 < form.size() && form[i + 1] == '*') {
      listed(f.args, [&](const auto& arg) { expr(*arg); });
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

void SqlWriter::concat(const BinaryExpr& b) {
  out_ += '(';
  expr(*b.left);
  out_ += " || ";
  expr(*b.right);
  out_ += ')';
}

void SqlWriter::operators(const BinaryExpr& b, const std::string_view (&ops)[8]) {
  out_ += '(';
  expr(*b.left);
  out_ += ops[static_cast<int>(b.op)];
  expr(*b.right);
  out_ += ')';
}

// ---- queries

void SqlWriter::source(const TableSource& t) {
  switch (t.kind) {
    case TableSource::Kind::Table:
      if (t.cte) out_ += defined(t.name.back());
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

void SqlWriter::select_list(const SelectCore& c, const std::vector<std::string>* names, bool collate_text,
                            bool by_collation) {
  bool first = true;
  std::size_t output = 0;
  for (const SelectItem& item : c.items) {
    if (item.expr->kind == ExprKind::Star) {
      for (const auto& [t, i] : item.expr->as<StarExpr>().columns) {
        if (!first) out_ += ", ";
        first = false;
        const OutputColumn& col = t->columns[static_cast<std::size_t>(i)];
        star_column(t, col, collate_text, by_collation);
        out_ += " AS " + quote(names && output < names->size() ? (*names)[output] : col.name);
        ++output;
      }
      continue;
    }
    if (!first) out_ += ", ";
    first = false;
    select_item(*item.expr, collate_text, by_collation);
    const std::string& name = names && output < names->size() ? (*names)[output] : c.outputs[output].name;
    if (!name.empty()) out_ += " AS " + quote(name);
    ++output;
  }
}

void SqlWriter::core_clauses(const SelectCore& c, const std::vector<OrderItem>* order) {
  if (!c.from.empty()) {
    out_ += " FROM ";
    listed(c.from, [&](const auto& from) { source(*from); });
  }
  if (c.where) {
    out_ += " WHERE ";
    expr(*c.where);
  }
  if (!c.group_by.empty()) {
    out_ += " GROUP BY ";
    listed(c.group_by, [&](const auto& by) { key(*by, by->type.is_text()); });
  }
  if (c.having) {
    out_ += " HAVING ";
    expr(*c.having);
  }
  if (order) order_by(*order);
  if (c.top) {
    if (c.top_percent) return fail(std::string(words_.top_percent));
    out_ += " LIMIT ";
    expr(*c.top);
  }
}

void SqlWriter::order_by(const std::vector<OrderItem>& items) {
  if (items.empty()) return;
  out_ += " ORDER BY ";
  listed(items, [&](const OrderItem& item) {
    if (item.position >= 0) {
      out_ += std::to_string(item.position + 1);
      if (item.expr->kind == ExprKind::Literal && item.expr->as<LiteralExpr>().ordinal >= 0)
        inline_literals_.push_back(item.expr->as<LiteralExpr>().ordinal);
    }
    order_item(item);
  });
}

void SqlWriter::ctes(const Query& q) {
  if (q.ctes.empty()) return;
  out_ += "WITH ";
  listed(q.ctes, [&](const auto& cte) {
    out_ += quote(cte.name) + " AS (";
    query(*cte.query, false, cte.columns.empty() ? nullptr : &cte.columns);
    out_ += ')';
  });
  out_ += ' ';
}

void SqlWriter::query(const Query& q, bool collate_text, const std::vector<std::string>* names) {
  ctes(q);
  if (!q.is_compound()) {
    core(*q.core, collate_text, &q.order_by, names);
    return;
  }
  compound_arm(*q.left, collate_text || q.op != SetOp::Union || !q.all, names);
  static constexpr std::string_view ops[] = {" UNION ", " EXCEPT ", " INTERSECT "};
  out_ += ops[static_cast<int>(q.op)];
  if (q.all) out_ += "ALL ";
  compound_arm(*q.right, collate_right_arm(q), nullptr);
  order_by(q.order_by);
}

void SqlWriter::compound_arm(const Query& q, bool collate_text, const std::vector<std::string>* names) {
  const bool wrap = !q.ctes.empty() || (!q.is_compound() && (q.core->top || !q.order_by.empty()));
  if (!wrap) return query(q, collate_text, names);
  out_ += "SELECT * FROM (";
  query(q, collate_text, names);
  close_arm();
}

// ---- data changes

void SqlWriter::insert(const InsertStatement& s) { insert_rows(s); }

void SqlWriter::insert_rows(const InsertStatement& s) {
  const TableInfo& t = *s.info;
  out_ += "INSERT INTO " + quote(t.name);
  if (s.default_values) {
    out_ += " DEFAULT VALUES";
    return;
  }
  out_ += " (";
  listed(s.targets, [&](const auto& target) { out_ += quote(t.columns[static_cast<std::size_t>(target)].name); });
  out_ += ')';
  if (s.select) {
    out_ += ' ';
    query(*s.select);
    return;
  }
  out_ += " VALUES ";
  listed(s.rows, [&](const auto& row) {
    out_ += '(';
    listed(row, [&](const auto& value) { expr(*value); });
    out_ += ')';
  });
}

void SqlWriter::update(const UpdateStatement& s) {
  out_ += "UPDATE " + quote(s.updated->table->name) + " AS " + alias_of(s.updated) + " SET ";
  listed(s.sets, [&](const auto& set) {
    out_ += quote(s.updated->table->columns[static_cast<std::size_t>(set.target)].name) + " = ";
    expr(*set.value);
  });
  if (s.where) {
    out_ += " WHERE ";
    expr(*s.where);
  }
}

void SqlWriter::remove(const DeleteStatement& s) {
  if (s.from.empty()) {
    out_ += "DELETE FROM " + quote(s.deleted->table->name) + " AS " + alias_of(s.deleted);
    if (s.where) {
      out_ += " WHERE ";
      expr(*s.where);
    }
    return;
  }
  // DELETE t FROM t JOIN ...: the rows of t the join finds, by their row address
  const std::string row_id(words_.row_id);
  out_ += "DELETE FROM " + quote(s.deleted->table->name) + " WHERE " + row_id + " IN (SELECT " +
          alias_of(s.deleted) + "." + row_id + " FROM ";
  // a target that none of the FROM tables names is joined with them
  if (s.deleted == s.target.get()) {
    source(*s.target);
    out_ += ", ";
  }
  listed(s.from, [&](const auto& from) { source(*from); });
  if (s.where) {
    out_ += " WHERE ";
    expr(*s.where);
  }
  out_ += ')';
}

// ---- definitions

void SqlWriter::column_constraints(const ColumnDefinition& c) {
  if (c.not_null) out_ += " NOT NULL";
  if (c.primary_key) out_ += " PRIMARY KEY";
  if (c.unique) out_ += " UNIQUE";
  if (c.default_value) {
    out_ += " DEFAULT ";
    default_value(*c.default_value);
  }
}

void SqlWriter::table_constraints(const CreateTableStatement& s) {
  if (!s.primary_key.empty()) {
    out_ += ", PRIMARY KEY (";
    for (std::size_t i = 0; i < s.primary_key.size(); ++i) out_ += (i ? ", " : "") + defined(s.primary_key[i]);
    out_ += ')';
  }
  for (const auto& u : s.unique) {
    out_ += ", UNIQUE (";
    for (std::size_t i = 0; i < u.size(); ++i) out_ += (i ? ", " : "") + defined(u[i]);
    out_ += ')';
  }
  out_ += ')';
}

void SqlWriter::create_index(const CreateIndexStatement& s) {
  out_ += s.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
  out_ += defined(s.name) + " ON " + defined(s.table) + " (";
  listed(s.columns, [&](const auto& column) {
    out_ += defined(column.first);
    if (column.second) out_ += " DESC";
  });
  out_ += ')';
}

void SqlWriter::create_view(const CreateViewStatement& s) {
  out_ += "CREATE VIEW " + defined(s.name);
  if (!s.columns.empty()) {
    out_ += " (";
    for (std::size_t i = 0; i < s.columns.size(); ++i) out_ += (i ? ", " : "") + quote(s.columns[i]);
    out_ += ')';
  }
  out_ += " AS ";
  std::unique_ptr<SqlWriter> plain = plain_writer();
  plain->aliases_ = aliases_;
  plain->query(*s.query);
  if (plain->failed()) return fail(plain->error().message);
  out_ += plain->out_;
}

void SqlWriter::drop(const DropStatement& s) {
  if (s.names.size() != 1) return fail(std::string(words_.drop_many));
  static constexpr std::string_view words[] = {"DROP TABLE ", "DROP VIEW ", "DROP INDEX "};
  out_ += words[static_cast<int>(s.object)];
  if (s.if_exists) out_ += "IF EXISTS ";
  out_ += defined(s.names[0]);
}

// ---- printers

namespace {

template <class F>
Result<PrintedStatement> print(std::unique_ptr<SqlWriter> w, F&& f) {
  f(*w);
  if (w->failed()) return w->error();
  return w->take();
}

}  // namespace

Result<PrintedStatement> WriterPrinter::statement(const Statement& s) const {
  return print(writer(), [&](SqlWriter& w) { w.statement(s); });
}

Result<PrintedStatement> WriterPrinter::value(const Expr& e) const {
  return print(writer(), [&](SqlWriter& w) { w.value(e); });
}

Result<PrintedStatement> WriterPrinter::condition(const Expr& e) const {
  return print(writer(), [&](SqlWriter& w) { w.condition(e); });
}

}  // namespace brenmoor254::db
