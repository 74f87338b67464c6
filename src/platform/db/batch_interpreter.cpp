#include "platform/db/batch_interpreter.h"

#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "platform/db/sql_datetime.h"
#include "platform/db/static_rowset.h"
#include "platform/db/text_rules.h"
#include "platform/db/tsql_binder.h"
#include "platform/db/tsql_lexer.h"
#include "platform/db/tsql_parser.h"
#include "platform/text/dates.h"
#include "platform/text/text.h"

namespace brenmoor254::db {

using automation::Variant;
using automation::VarType;
using detail::Token;
using detail::TokenKind;
using tsql::StmtKind;

namespace {

constexpr std::size_t kMaxCached = 256;
constexpr int kMaxNesting = 32;  // procedures calling procedures, as SQL Server allows

// ---- literals and shapes

Value number_value(std::string_view text) {
  const Type t = type_of_number_literal(text);
  if (t.kind == TypeKind::Binary) {
    Blob b;
    for (std::size_t i = 2; i + 1 < text.size(); i += 2) {
      unsigned v = 0;
      std::from_chars(text.data() + i, text.data() + i + 2, v, 16);
      b.bytes += static_cast<char>(v);
    }
    return b;
  }
  if (t.kind == TypeKind::Int || (t.kind == TypeKind::Decimal && t.scale == 0)) {
    int64_t v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec == std::errc() && r.ptr == text.data() + text.size()) return v;
  }
  return std::strtod(std::string(text).c_str(), nullptr);
}

// Every literal token's value, by ordinal.
std::vector<Value> literal_values(const std::vector<Token>& tokens) {
  std::vector<Value> out;
  for (const Token& t : tokens) {
    if (t.kind == TokenKind::String) out.emplace_back(detail::unquote(t.text));
    else if (t.kind == TokenKind::Number) out.push_back(number_value(t.text));
  }
  return out;
}

void append_sized(std::string& key, char kind, std::string_view text) {
  key += kind;
  const auto n = static_cast<uint32_t>(text.size());
  key.append(reinterpret_cast<const char*>(&n), sizeof n);
  key.append(text);
}

// The shape of a batch: its tokens, each literal replaced by its kind (a text, N'text', an
// integer, a decimal of its precision and scale, a float), so that the typing rules that depend on
// a literal's kind hold for every batch of the shape.
std::string shape_of(const std::vector<Token>& tokens) {
  std::string key;
  key.reserve(tokens.size() * 8);
  for (const Token& t : tokens) {
    switch (t.kind) {
      case TokenKind::String: key += t.unicode ? "\x01N" : "\x01S"; break;
      case TokenKind::Number: {
        const Type ty = type_of_number_literal(t.text);
        key += '\x02';
        key += static_cast<char>(ty.kind);
        key += static_cast<char>(ty.precision);
        key += static_cast<char>(ty.scale);
        break;
      }
      case TokenKind::Ident:
        // keywords in any letter case are the same statement; other names keep their case, which
        // result columns show
        if (tsql::is_reserved_word(t.text)) {
          append_sized(key, '\x03', detail::ascii_lower(t.text));
          break;
        }
        [[fallthrough]];
      default: append_sized(key, static_cast<char>('A' + static_cast<int>(t.kind)), t.text); break;
    }
  }
  return key;
}

// ---- values

DbError conversion_error(const Type& to, std::string_view from) {
  return DbError::statement("Error converting data type " + std::string(from) + " to " + type_name(to) + ".");
}

// A value given to a procedure parameter, converted to the parameter's declared type.
Result<Value> parameter_value(const Variant& v, const ProcedureParam& p, std::string_view proc) {
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
    case VarType::Missing: return Value{};
    case VarType::Object: return DbError::statement("Invalid parameter value for procedure " + std::string(proc) + ".");
    default: break;
  }
  const Type& t = p.type;
  switch (t.kind) {
    case TypeKind::Bit: {
      if (v.is_string()) {
        const std::u16string s = text::trim(v.as_string());
        if (text::iequals(s, u"true")) return Value{int64_t{1}};
        if (text::iequals(s, u"false")) return Value{int64_t{0}};
        double d = 0;
        if (!automation::parse_number(s, d)) return conversion_error(t, "varchar");
        return Value{int64_t{d != 0}};
      }
      if (v.type() == VarType::Date) return conversion_error(t, "datetime");
      return Value{int64_t{automation::to_double(v) != 0}};
    }
    case TypeKind::Int:
    case TypeKind::Decimal:
    case TypeKind::Float: {
      double d = 0;
      if (v.is_string()) {
        if (!automation::parse_number(v.as_string(), d)) return conversion_error(t.kind == TypeKind::Int ? t : t, "varchar");
      } else if (v.type() == VarType::Date) {
        d = v.as_date().serial - 2;  // automation dates count from 30 December 1899
      } else {
        d = automation::to_double(v);
      }
      if (t.kind == TypeKind::Int) {
        d = std::trunc(d);
        if (!(std::fabs(d) < 9.2e18)) return DbError::statement("Arithmetic overflow error converting expression to data type int.");
        return Value{static_cast<int64_t>(d)};
      }
      if (d == std::trunc(d) && std::fabs(d) < 9.2e18) return Value{static_cast<int64_t>(d)};
      return Value{d};
    }
    case TypeKind::Datetime: {
      if (v.type() == VarType::Date) return Value{text::to_utf8(text::format_iso(v.as_date()))};
      auto parts = detail::parse_sql_datetime(text::to_utf8(automation::to_string(v)));
      if (!parts) return DbError::statement("Conversion failed when converting date and/or time from character string.");
      return Value{detail::format_iso(*parts)};
    }
    default: {
      std::u16string s = v.is_string() ? v.as_string() : automation::to_string(v);
      // a parameter keeps its declared length: a longer text is cut, as SQL Server cuts it
      if (t.is_text() && t.length > 0 && s.size() > static_cast<std::size_t>(t.length)) s.resize(static_cast<std::size_t>(t.length));
      return Value{text::to_utf8(s)};
    }
  }
}

}  // namespace

// ---- compiled batches

namespace {

// One statement written for the engine, or a value or condition that is evaluated with one.
struct Compiled {
  enum class Form : uint8_t { Statement, Value, Condition };
  Form form = Form::Statement;
  tsql::Statement* statement = nullptr;
  tsql::ExprPtr* expr = nullptr;
  std::optional<Type> target;  // Value: what it converts to (a variable's type, RETURN's int)
  std::optional<tsql::VariableTypes> variables;  // compiled late: the variables in scope there
  bool compiled = false;
  PrintedStatement printed;
  std::unique_ptr<EngineStatement> prepared;
  std::vector<tsql::OutputColumn> outputs;  // a result set's columns
  std::shared_ptr<const std::vector<std::u16string>> names;  // their names, as a result set gives them
  bool rows = false;
  bool identity_insert = false;
  std::optional<DbError> deferred;  // fails when it runs
  std::vector<Value> made;          // values made for a run (index bounds), alive until it is reset
};

}  // namespace

// The literal values of one text, by ordinal, and the index bounds made from them (made once, as
// the text is run again and again).
struct Interpreter::Literals {
  std::vector<Value> values;
  mutable std::vector<std::optional<std::pair<Value, Value>>> bounds;
  explicit Literals(std::vector<Value> v) : values(std::move(v)), bounds(values.size()) {}
  std::size_t size() const { return values.size(); }
  const Value& operator[](std::size_t i) const { return values[i]; }
  const Value& bound(std::size_t i, bool low) const {
    auto& b = bounds[i];
    if (!b) b.emplace(low_bound_of(values[i]), high_bound_of(values[i]));
    return low ? b->first : b->second;
  }
  static Value low_bound_of(const Value& v) {
    if (const auto* t = std::get_if<std::string>(&v)) return text_rules::low_bound(*t);
    return Value{};
  }
  static Value high_bound_of(const Value& v) {
    const auto* t = std::get_if<std::string>(&v);
    if (!t) return Value{};
    std::string high = text_rules::high_bound(*t);
    // no text bound: a blob, which every text sorts before
    return high.empty() ? Value{Blob{}} : Value{std::move(high)};
  }
};

struct Interpreter::CompiledBatch {
  tsql::Batch tree;
  std::unordered_map<const void*, Compiled> parts;
  std::vector<std::pair<int, Value>> fixed;  // literals that belong to the shape, with their values
  bool late = false;  // compiled statement by statement while it runs: it changes the schema
  bool reprepared = false;
};

struct Interpreter::Argument {
  std::string name;  // lower case, without "@"; empty: by position
  std::string spelled;
  Variant value;
  bool given = true;
};

class Interpreter::Cache {
 public:
  struct Exact {
    std::shared_ptr<CompiledBatch> batch;
    std::shared_ptr<const Literals> literals;
  };
  struct ProcEntry {
    std::string parameters, body;
    std::vector<ProcedureParam> params;
    std::shared_ptr<CompiledBatch> batch;
    std::shared_ptr<const Literals> literals;  // of the body's text
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, Exact, Hash, std::equal_to<>> exact;
  struct Hash16 {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>{}(s); }
  };
  // compared as bytes: char_traits<char16_t> compares a character at a time
  struct Equal16 {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const {
      return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
    }
  };
  std::unordered_map<std::u16string, Exact, Hash16, Equal16> exact16;
  std::unordered_map<std::string, std::vector<std::shared_ptr<CompiledBatch>>> shapes;
  std::unordered_map<std::string, ProcEntry> procedures;
  std::size_t shape_count = 0;

  void clear() {
    exact.clear();
    exact16.clear();
    shapes.clear();
    procedures.clear();
    shape_count = 0;
  }
};

namespace {

// Binds, prints and prepares what one compiled part stands for.
Status compile_part(Compiled& c, Engine& engine, const tsql::VariableTypes& variables) {
  c.compiled = true;
  tsql::Binder binder(engine.schema(), variables);
  Result<PrintedStatement> printed = DbError{};
  switch (c.form) {
    case Compiled::Form::Statement: {
      Status bound = binder.bind(*c.statement);
      if (!bound) {
        if (bound.error().reach == ErrorReach::Batch) return bound;
        c.deferred = bound.error();  // an unknown table: the statement fails when it runs
        return Status::success();
      }
      if (c.statement->kind == StmtKind::Select) {
        c.outputs = c.statement->as<tsql::SelectStatement>().query->outputs;
        c.rows = true;
      } else if (c.statement->kind == StmtKind::Native) {
        c.rows = true;
      } else if (c.statement->kind == StmtKind::Insert) {
        c.identity_insert = c.statement->as<tsql::InsertStatement>().info->identity >= 0;
      }
      printed = engine.printer().statement(*c.statement);
      break;
    }
    case Compiled::Form::Value:
      BM_TRY(binder.bind_value(*c.expr, c.target ? &*c.target : nullptr));
      if ((*c.expr)->is_predicate()) return DbError::compile("Incorrect syntax near '='.");
      printed = engine.printer().value(**c.expr);
      break;
    case Compiled::Form::Condition:
      BM_TRY(binder.bind_value(*c.expr, nullptr));
      if (!(*c.expr)->is_predicate())
        return DbError::compile("An expression of non-boolean type specified in a context where a condition is "
                                "expected.");
      printed = engine.printer().condition(**c.expr);
      break;
  }
  if (!printed) return printed.error();
  c.printed = std::move(printed).value();
  Result<std::unique_ptr<EngineStatement>> prepared = engine.prepare(c.printed.sql);
  if (!prepared) return prepared.error();
  c.prepared = std::move(prepared).value();
  if (c.rows && c.outputs.empty())
    for (int i = 0; i < c.prepared->column_count(); ++i) c.outputs.push_back({"", Type::unknown()});
  std::vector<std::u16string> names;
  for (const auto& o : c.outputs) names.push_back(text::from_utf8(o.name));
  c.names = std::make_shared<const std::vector<std::u16string>>(std::move(names));
  return Status::success();
}

// Walks a batch's statements in order, declaring variables as they come, and compiles every part
// (or, for a batch that changes the schema, notes the variables in scope for compiling it later).
class Compiler {
 public:
  Compiler(Interpreter::CompiledBatch& b, Engine& engine, bool late) : b_(b), engine_(engine), late_(late) {}

  Status statements(std::vector<tsql::StatementPtr>& list, tsql::VariableTypes& vars) {
    for (auto& s : list) BM_TRY(statement(*s, vars));
    return Status::success();
  }

 private:
  Interpreter::CompiledBatch& b_;
  Engine& engine_;
  bool late_;

  Status part(const void* key, Compiled c, const tsql::VariableTypes& vars) {
    Compiled& slot = b_.parts[key] = std::move(c);
    if (late_) {
      slot.variables = vars;
      return Status::success();
    }
    return compile_part(slot, engine_, vars);
  }
  Status value(const void* key, tsql::ExprPtr& e, std::optional<Type> target, const tsql::VariableTypes& vars,
               Compiled::Form form = Compiled::Form::Value) {
    Compiled c;
    c.form = form;
    c.expr = &e;
    c.target = target;
    return part(key, std::move(c), vars);
  }

  Status statement(tsql::Statement& s, tsql::VariableTypes& vars) {
    switch (s.kind) {
      case StmtKind::Select:
      case StmtKind::Insert:
      case StmtKind::Update:
      case StmtKind::Delete:
      case StmtKind::CreateTable:
      case StmtKind::CreateIndex:
      case StmtKind::CreateView:
      case StmtKind::Drop:
      case StmtKind::Native: {
        Compiled c;
        c.statement = &s;
        return part(&s, std::move(c), vars);
      }
      case StmtKind::Declare:
        for (auto& v : s.as<tsql::DeclareStatement>().variables) {
          // a procedure's parameter may not be declared again either
          if (vars.count(v.name))
            return DbError::compile("The variable name '" + v.spelled +
                                    "' has already been declared. Variable names must be unique within a query batch "
                                    "or stored procedure.");
          if (v.value) BM_TRY(value(&v, v.value, v.type.type, vars));
          vars[v.name] = v.type.type;
        }
        return Status::success();
      case StmtKind::SetVariable: {
        auto& set = s.as<tsql::SetVariableStatement>();
        auto it = vars.find(set.name);
        if (it == vars.end()) return DbError::compile("Must declare the scalar variable \"" + set.spelled + "\".");
        set.type = it->second;
        return value(&s, set.value, set.type, vars);
      }
      case StmtKind::If: {
        auto& i = s.as<tsql::IfStatement>();
        BM_TRY(value(&s, i.condition, std::nullopt, vars, Compiled::Form::Condition));
        BM_TRY(statement(*i.then_branch, vars));
        if (i.else_branch) BM_TRY(statement(*i.else_branch, vars));
        return Status::success();
      }
      case StmtKind::Block: return statements(s.as<tsql::BlockStatement>().body, vars);
      case StmtKind::Return: {
        auto& r = s.as<tsql::ReturnStatement>();
        if (r.value) return value(&s, r.value, Type::integer(), vars);
        return Status::success();
      }
      case StmtKind::Exec:
        for (auto& a : s.as<tsql::ExecStatement>().arguments) {
          if (a.output) return DbError::compile("The embedded engine does not support OUTPUT parameters.");
          if (a.value) BM_TRY(value(&a, a.value, std::nullopt, vars));
        }
        return Status::success();
      default: return Status::success();
    }
  }

};

Result<std::shared_ptr<Interpreter::CompiledBatch>> compile_batch(tsql::Batch tree, Engine& engine,
                                                                  const tsql::VariableTypes& parameters) {
  auto b = std::make_shared<Interpreter::CompiledBatch>();
  b->tree = std::move(tree);
  b->late = b->tree.has_ddl;
  tsql::VariableTypes vars = parameters;
  Compiler compiler(*b, engine, b->late);
  BM_TRY(compiler.statements(b->tree.statements, vars));
  return b;
}

}  // namespace

// ---- running

struct Interpreter::Run {
  Interpreter& self;
  CompiledBatch& batch;
  const Literals& literals;
  std::unordered_map<std::string, Value> variables;
  Identities ids;
  int depth;
  int64_t rowcount = 0;
  std::optional<DbError> first_error;
  std::unique_ptr<detail::StaticRowset> rows;
  Variant return_value;
  bool returned = false;

  Engine& engine() { return self.engine_; }

  // Records an error; true when it ends the batch.
  bool fail(DbError e) {
    const bool ends = e.reach != ErrorReach::Statement;
    if (!first_error) first_error = std::move(e);
    return ends;
  }

  Status ready(Compiled& c) {
    if (!c.compiled) {
      Status s = compile_part(c, engine(), *c.variables);
      if (!s) {
        DbError e = std::move(s).error();
        if (e.reach == ErrorReach::Batch) e.reach = ErrorReach::Abort;
        return e;
      }
    }
    if (c.deferred) return *c.deferred;
    return Status::success();
  }

  Status bind(Compiled& c) {
    static const Value null;
    EngineStatement& s = *c.prepared;
    std::vector<Value>& made = c.made;
    made.clear();
    made.reserve(c.printed.slots.size());
    for (std::size_t i = 0; i < c.printed.slots.size(); ++i) {
      const Slot& slot = c.printed.slots[i];
      Value v;
      const Value* given = nullptr;  // a value bound as it is held
      switch (slot.kind) {
        case Slot::Kind::Literal:
          given = &null;
          if (slot.literal >= 0 && static_cast<std::size_t>(slot.literal) < literals.size())
            given = &literals[static_cast<std::size_t>(slot.literal)];
          break;
        case Slot::Kind::Variable: {
          auto it = variables.find(slot.variable);
          given = it != variables.end() ? &it->second : &null;
          break;
        }
        case Slot::Kind::ScopeIdentity:
          if (ids.scope) v = *ids.scope;
          break;
        case Slot::Kind::Identity:
          if (ids.last && *ids.last) v = **ids.last;
          break;
        case Slot::Kind::RowCount: v = rowcount; break;
        case Slot::Kind::TranCount: v = int64_t{engine().transaction_depth()}; break;
        case Slot::Kind::Error: v = int64_t{0}; break;
      }
      if (given && slot.derived != Slot::Derived::None) {
        const bool low = slot.derived == Slot::Derived::LowBound;
        if (slot.kind == Slot::Kind::Literal && given != &null) {
          given = &literals.bound(static_cast<std::size_t>(slot.literal), low);
        } else {
          v = low ? Literals::low_bound_of(*given) : Literals::high_bound_of(*given);
          given = nullptr;
        }
      }
      if (!given) {
        made.push_back(std::move(v));
        given = &made.back();
      }
      BM_TRY(s.bind(static_cast<int>(i + 1), *given));
    }
    return Status::success();
  }

  Status run_engine(Compiled& c) {
    BM_TRY(ready(c));
    StatementRun s(*c.prepared);
    BM_TRY(bind(c));
    const bool collect = c.rows && !rows;
    if (collect) {
      rows = std::make_unique<detail::StaticRowset>(c.names);
      rows->reserve(c.names->size());
    }
    int64_t n = 0;
    const int columns = s->column_count();
    for (;;) {
      Result<bool> r = s->step();
      if (!r) return r.error();
      if (!*r) break;
      ++n;
      if (collect)
        for (int i = 0; i < columns; ++i) {
          const Type t = static_cast<std::size_t>(i) < c.outputs.size() ? c.outputs[static_cast<std::size_t>(i)].type
                                                                        : Type::unknown();
          rows->add_value(s->column(i, t));
        }
    }
    rowcount = c.rows ? n : s->changes();
    if (c.identity_insert && s->changes() > 0) {
      ids.scope = engine().last_identity();
      if (ids.last) *ids.last = ids.scope;
    }
    if (s->reprepared()) batch.reprepared = true;
    return Status::success();
  }

  Result<Value> evaluate(Compiled& c) {
    BM_TRY(ready(c));
    StatementRun s(*c.prepared);
    BM_TRY(bind(c));
    Result<bool> r = s->step();
    if (!r) return r.error();
    if (!*r) return Value{};
    return s->column_value(0);
  }

  // true: the batch ends here (RETURN, or an error that ends it)
  bool list(std::vector<tsql::StatementPtr>& statements) {
    for (auto& s : statements)
      if (one(*s)) return true;
    return false;
  }

  bool one(tsql::Statement& s) {
    if (s.kind == StmtKind::If) {
      auto& i = s.as<tsql::IfStatement>();
      Result<Value> holds = evaluate(batch.parts.at(&s));
      if (!holds) return fail(std::move(holds).error());
      const auto* n = std::get_if<int64_t>(&holds.value());
      tsql::Statement* branch = n && *n == 1 ? i.then_branch.get() : i.else_branch.get();
      return branch ? one(*branch) : returned;
    }
    if (s.kind == StmtKind::Block) return list(s.as<tsql::BlockStatement>().body);
    Status st = execute(s);
    if (!st) return fail(std::move(st).error());
    return returned;
  }

  Status execute(tsql::Statement& s) {
    switch (s.kind) {
      case StmtKind::Select:
      case StmtKind::Insert:
      case StmtKind::Update:
      case StmtKind::Delete: return run_engine(batch.parts.at(&s));
      case StmtKind::CreateTable:
      case StmtKind::CreateIndex:
      case StmtKind::CreateView:
      case StmtKind::Drop:
      case StmtKind::Native: {
        Status st = run_engine(batch.parts.at(&s));
        engine().schema_changed();
        return st;
      }
      case StmtKind::Declare:
        for (auto& v : s.as<tsql::DeclareStatement>().variables) {
          if (!v.value) {
            variables[v.name] = Value{};
            continue;
          }
          Result<Value> value = evaluate(batch.parts.at(&v));
          if (!value) return value.error();
          variables[v.name] = std::move(value).value();
        }
        return Status::success();
      case StmtKind::SetVariable: {
        Result<Value> value = evaluate(batch.parts.at(&s));
        if (!value) return value.error();
        variables[s.as<tsql::SetVariableStatement>().name] = std::move(value).value();
        return Status::success();
      }
      case StmtKind::If:
      case StmtKind::Block: return Status::success();  // run by one()
      case StmtKind::Return: {
        auto& r = s.as<tsql::ReturnStatement>();
        return_value = Variant(int32_t{0});
        if (r.value) {
          Result<Value> value = evaluate(batch.parts.at(&s));
          if (!value) return value.error();
          if (const auto* n = std::get_if<int64_t>(&value.value())) {
            if (*n < std::numeric_limits<int32_t>::min() || *n > std::numeric_limits<int32_t>::max())
              return DbError::statement("Arithmetic overflow error converting expression to data type int.");
            return_value = Variant(static_cast<int32_t>(*n));
          } else if (const auto* d = std::get_if<double>(&value.value())) {
            if (!(*d >= std::numeric_limits<int32_t>::min() && *d <= std::numeric_limits<int32_t>::max()))
              return DbError::statement("Arithmetic overflow error converting expression to data type int.");
            return_value = Variant(static_cast<int32_t>(*d));
          }
        }
        returned = true;
        return Status::success();
      }
      case StmtKind::Exec: return exec(s.as<tsql::ExecStatement>());
      case StmtKind::CreateProcedure:
      case StmtKind::AlterProcedure: return define(s.as<tsql::ProcedureStatement>());
      case StmtKind::DropProcedure:
        for (const auto& name : s.as<tsql::DropStatement>().names) {
          Status st = engine().drop_procedure(name);
          if (!st && !s.as<tsql::DropStatement>().if_exists) return st;
          self.cache_->procedures.erase(detail::ascii_lower(name));
        }
        return Status::success();
      case StmtKind::BeginTransaction: return engine().begin();
      case StmtKind::Commit: return engine().commit();
      case StmtKind::Rollback: return engine().rollback();
      case StmtKind::SetOption:
      case StmtKind::Print: return Status::success();
    }
    return Status::success();
  }

  Status define(tsql::ProcedureStatement& p) {
    std::string error;
    auto params = parse_parameters(p.parameters, error);
    if (!params) return DbError::statement(error);
    // the body must be T-SQL the engine compiles
    tsql::VariableTypes types;
    for (const auto& param : *params) types[param.name] = param.type;
    Result<tsql::Batch> body = tsql::parse_batch(p.body);
    if (!body) return body.error();
    Result<std::shared_ptr<CompiledBatch>> compiled = compile_batch(std::move(body).value(), engine(), types);
    if (!compiled) {
      DbError e = compiled.error();
      e.reach = ErrorReach::Abort;
      return e;
    }
    ProcedureText text{p.name, p.parameters, p.body};
    BM_TRY(engine().store_procedure(text, p.kind == StmtKind::AlterProcedure));
    self.cache_->procedures.erase(detail::ascii_lower(p.name));
    return Status::success();
  }

  Status exec(tsql::ExecStatement& e) {
    std::vector<Argument> args;
    for (auto& a : e.arguments) {
      Argument arg;
      arg.name = a.name;
      arg.spelled = a.name;
      if (!a.value) {
        arg.given = false;
      } else {
        Result<Value> v = evaluate(batch.parts.at(&a));
        if (!v) return v.error();
        arg.value = variant_of(v.value());
      }
      args.push_back(std::move(arg));
    }
    Result<BatchResult> r = self.call(e.procedure, args, Identities{std::nullopt, ids.last}, depth + 1);
    if (!r) return r.error();
    if (!rows && r->rows && r->rows->column_count() > 0) {
      // the procedure's result set is the batch's when it is the first
      rows.reset(static_cast<detail::StaticRowset*>(r->rows.release()));
    }
    if (!e.result_variable.empty())
      variables[e.result_variable] =
          r->return_value.is_empty() ? Value{int64_t{0}} : Value{int64_t{automation::to_long(r->return_value)}};
    return Status::success();
  }
};

// ---- the interpreter

Interpreter::Interpreter(Engine& engine) : engine_(engine), cache_(std::make_unique<Cache>()) {}
Interpreter::~Interpreter() = default;

void Interpreter::clear() { cache_->clear(); }

Result<std::shared_ptr<Interpreter::CompiledBatch>> Interpreter::batch_for(
    std::string_view tsql, std::shared_ptr<const Literals>& literals, bool remember) {
  if (auto it = cache_->exact.find(tsql); it != cache_->exact.end()) {
    literals = it->second.literals;
    return it->second.batch;
  }
  detail::LexResult lex = detail::tokenize(tsql);
  if (!lex.error.empty()) return DbError::syntax(lex.error);
  auto values = std::make_shared<Literals>(literal_values(lex.tokens));
  literals = values;
  const std::string shape = shape_of(lex.tokens);
  std::shared_ptr<CompiledBatch> batch;
  if (auto it = cache_->shapes.find(shape); it != cache_->shapes.end()) {
    for (const auto& candidate : it->second) {
      bool same = true;
      for (const auto& [ordinal, value] : candidate->fixed)
        if (static_cast<std::size_t>(ordinal) >= values->size() || (*values)[static_cast<std::size_t>(ordinal)] != value)
          same = false;
      if (same) {
        batch = candidate;
        break;
      }
    }
  }
  if (!batch) {
    Result<tsql::Batch> tree = tsql::parse_batch(tsql, lex.tokens);
    if (!tree) return tree.error();
    Result<std::shared_ptr<CompiledBatch>> compiled = compile_batch(std::move(tree).value(), engine_, {});
    if (!compiled) return compiled.error();
    batch = std::move(compiled).value();
    if (batch->late) return batch;  // a batch that changes the schema is compiled anew each time
    // the literals written into the engine's text belong to the shape, with their values
    std::vector<int> fixed = batch->tree.syntax_literals;
    for (const auto& [key, part] : batch->parts)
      fixed.insert(fixed.end(), part.printed.inline_literals.begin(), part.printed.inline_literals.end());
    for (int ordinal : fixed)
      if (static_cast<std::size_t>(ordinal) < values->size())
        batch->fixed.emplace_back(ordinal, (*values)[static_cast<std::size_t>(ordinal)]);
    if (cache_->shape_count >= kMaxCached) {
      cache_->shapes.clear();
      cache_->shape_count = 0;
    }
    cache_->shapes[shape].push_back(batch);
    ++cache_->shape_count;
  }
  if (remember) {
    if (cache_->exact.size() >= kMaxCached) cache_->exact.clear();
    cache_->exact.emplace(std::string(tsql), Cache::Exact{batch, literals});
  }
  return batch;
}

Result<BatchResult> Interpreter::run(CompiledBatch& batch, const Literals& literals,
                                     std::vector<std::pair<std::string, Value>> variables, Identities ids, int depth) {
  Run r{*this, batch, literals, {}, ids, depth, 0, std::nullopt, nullptr, Variant(), false};
  for (auto& [name, value] : variables) r.variables[name] = std::move(value);
  const bool ended = r.list(batch.tree.statements) && !r.returned;
  if (batch.reprepared) {
    batch.reprepared = false;
    engine_.schema_changed();
  }
  if (r.first_error) {
    // the first error is reported; how far it reached is how the batch ended (for a caller's EXEC)
    DbError e = std::move(*r.first_error);
    if (ended && e.reach == ErrorReach::Statement) e.reach = ErrorReach::Abort;
    return e;
  }
  BatchResult result;
  result.return_value = r.return_value;
  if (r.rows) result.rows = std::move(r.rows);
  else result.rows = std::make_unique<detail::StaticRowset>();
  return result;
}

Result<BatchResult> Interpreter::execute(std::string_view tsql, Identities ids) {
  std::shared_ptr<const Literals> literals;
  Result<std::shared_ptr<CompiledBatch>> batch = batch_for(tsql, literals, true);
  if (!batch) return batch.error();
  std::shared_ptr<CompiledBatch> keep = batch.value();  // alive while it runs
  return run(*keep, *literals, {}, ids, 0);
}

Result<BatchResult> Interpreter::execute(std::u16string_view tsql, Identities ids) {
  std::shared_ptr<CompiledBatch> keep;
  std::shared_ptr<const Literals> literals;
  if (auto it = cache_->exact16.find(tsql); it != cache_->exact16.end()) {
    keep = it->second.batch;
    literals = it->second.literals;
  } else {
    Result<std::shared_ptr<CompiledBatch>> batch = batch_for(text::to_utf8(tsql), literals, false);
    if (!batch) return batch.error();
    keep = batch.value();
    if (!keep->late) {
      if (cache_->exact16.size() >= kMaxCached) cache_->exact16.clear();
      cache_->exact16.emplace(std::u16string(tsql), Cache::Exact{keep, literals});
    }
  }
  return run(*keep, *literals, {}, ids, 0);
}

Result<std::vector<std::string>> Interpreter::translate(std::string_view tsql) {
  Result<tsql::Batch> tree = tsql::parse_batch(tsql);
  if (!tree) return tree.error();
  Result<std::shared_ptr<CompiledBatch>> compiled = compile_batch(std::move(tree).value(), engine_, {});
  if (!compiled) return compiled.error();
  std::vector<std::string> out;
  for (auto& [key, part] : compiled.value()->parts) {
    if (!part.compiled) BM_TRY(compile_part(part, engine_, *part.variables));
    if (part.deferred) return *part.deferred;
    out.push_back(part.printed.sql);
  }
  return out;
}

Result<std::shared_ptr<Interpreter::CompiledBatch>> Interpreter::procedure(
    const std::string& name, std::vector<ProcedureParam>& params, std::shared_ptr<const Literals>& literals) {
  Result<std::optional<ProcedureText>> found = engine_.find_procedure(name);
  if (!found) return found.error();
  if (!found.value()) return DbError::statement("Could not find stored procedure '" + name + "'.");
  const ProcedureText& text = *found.value();
  const std::string key = detail::ascii_lower(name);
  auto it = cache_->procedures.find(key);
  if (it != cache_->procedures.end() && it->second.parameters == text.parameters && it->second.body == text.body) {
    params = it->second.params;
    literals = it->second.literals;
    return it->second.batch;
  }
  std::string error;
  auto declared = parse_parameters(text.parameters, error);
  if (!declared) return DbError::statement("Procedure " + name + ": " + error);
  tsql::VariableTypes types;
  for (const auto& p : *declared) types[p.name] = p.type;
  detail::LexResult lex = detail::tokenize(text.body);
  if (!lex.error.empty()) return DbError::syntax(lex.error);
  Result<tsql::Batch> tree = tsql::parse_batch(text.body, lex.tokens);
  if (!tree) return tree.error();
  Result<std::shared_ptr<CompiledBatch>> compiled = compile_batch(std::move(tree).value(), engine_, types);
  if (!compiled) return compiled.error();
  params = *declared;
  literals = std::make_shared<const Literals>(literal_values(lex.tokens));
  if (cache_->procedures.size() >= kMaxCached) cache_->procedures.clear();
  cache_->procedures[key] = Cache::ProcEntry{text.parameters, text.body, *declared, compiled.value(), literals};
  return compiled.value();
}

Result<BatchResult> Interpreter::call(const std::string& name, std::vector<Argument>& args, Identities ids, int depth) {
  if (depth > kMaxNesting)
    return DbError::statement("Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32).");
  std::vector<ProcedureParam> params;
  std::shared_ptr<const Literals> literals;
  Result<std::shared_ptr<CompiledBatch>> batch = procedure(name, params, literals);
  if (!batch) return batch.error();
  std::shared_ptr<CompiledBatch> keep = batch.value();
  std::vector<std::pair<std::string, Value>> values;
  std::vector<bool> given(params.size(), false);
  std::size_t position = 0;
  for (const Argument& a : args) {
    const ProcedureParam* p = nullptr;
    std::size_t index = 0;
    if (a.name.empty()) {
      if (position >= params.size())
        return DbError::statement("Procedure or function " + name + " has too many arguments specified.");
      index = position++;
      p = &params[index];
    } else {
      for (std::size_t i = 0; i < params.size(); ++i)
        if (params[i].name == a.name) {
          p = &params[i];
          index = i;
        }
      if (!p) return DbError::statement("@" + a.spelled + " is not a parameter for procedure " + name + ".");
    }
    if (!a.given) continue;  // DEFAULT
    ProcedureParam as_given = *p;
    if (as_given.type.kind == TypeKind::Unknown && a.value.type() == VarType::Boolean) as_given.type = Type::bit();
    Result<Value> v = parameter_value(a.value, as_given, name);
    if (!v) return v.error();
    values.emplace_back(p->name, std::move(v).value());
    given[index] = true;
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (given[i]) continue;
    const ProcedureParam& p = params[i];
    if (!p.default_value)
      return DbError::statement("Procedure or function '" + name + "' expects parameter '" + p.spelled +
                                "', which was not supplied.");
    // the default literal converts to the parameter's type as a given value does
    const std::string& d = *p.default_value;
    Variant v = Variant::null();
    if (d.size() >= 2 && d.front() == '\'') v = Variant(text::from_utf8(detail::unquote(d)));
    else if (!detail::iequals_ascii(d, "null")) v = Variant(text::from_utf8(d));
    Result<Value> value = parameter_value(v, p, name);
    if (!value) return value.error();
    values.emplace_back(p.name, std::move(value).value());
  }
  ids.scope.reset();
  return run(*keep, *literals, std::move(values), ids, depth);
}

Result<BatchResult> Interpreter::call_procedure(std::u16string_view name16, std::span<const Parameter> params,
                                                Identities ids) {
  std::string name = text::to_utf8(text::trim(name16));
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  if (name.size() > 4 && detail::iequals_ascii(std::string_view(name).substr(0, 4), "dbo.")) name = name.substr(4);
  std::vector<Argument> args;
  for (const Parameter& given : params) {
    if (given.kind == Parameter::Kind::ReturnValue) continue;
    std::u16string n = given.name;
    if (!n.empty() && n.front() == u'@') n.erase(0, 1);
    Argument a;
    a.spelled = text::to_utf8(n);
    a.name = detail::ascii_lower(a.spelled);
    a.value = given.value;
    if (a.name.empty()) return DbError::statement("A parameter of procedure " + name + " has no name.");
    args.push_back(std::move(a));
  }
  return call(name, args, ids, 0);
}

}  // namespace brenmoor254::db
