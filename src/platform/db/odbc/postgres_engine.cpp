/*
 * Lets the T-SQL interpreter work against PostgreSQL over one ODBC connection. One engine hangs on
 * each Handle as its attachment; it prepares statements for the interpreter, counts nested
 * transactions, keeps procedure texts in sys_procedures and caches what the catalogue says about
 * tables. A prepared statement runs only when its columns or first row are asked for, and a
 * failure then waits for step(). Driver errors, thrown or recorded, pass through postgres_error,
 * which puts several of them in SQL Server's words and decides how far each one reaches. The
 * engine's own queries use the Handle's statement cache instead of prepare().
 */
#include "platform/db/odbc/postgres_engine.h"

#include <cmath>
#include <limits>

#include "platform/db/tsql_lexer.h"
#include "platform/text/dates.h"
#include "platform/text/text.h"

namespace brenmoor254::db::odbc {

using automation::Error;
using automation::VarType;
namespace errnum = automation::errnum;

namespace {

// A text shorter than the prefix simply compares unequal, since substr(0, n) stops at the end
// without throwing.
bool starts(std::u16string_view s, std::u16string_view p) { return s.substr(0, p.size()) == p; }

// Dates travel as ISO text and booleans as the integers 0 and 1, because Value is given neither a
// date nor a boolean here.
Value value_of(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
    case VarType::Missing: return Value{};
    case VarType::Boolean: return Value{int64_t{v.as_bool() ? 1 : 0}};
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long: return Value{int64_t{automation::to_long(v)}};
    case VarType::Double: return Value{v.as_double()};
    case VarType::Date: return Value{text::to_utf8(text::format_iso(v.as_date()))};
    default: return Value{text::to_utf8(automation::to_string(v))};
  }
}

// A SQL Server declaration for a type PostgreSQL's catalogue names (format_type).
std::string declared_type(const std::string& pg) {
  // Keeps the length or precision in brackets: "character varying(50)" cut at 17 leaves "(50)",
  // giving "varchar(50)", and "numeric(10,2)" cut at 7 gives "decimal(10,2)".
  auto tail = [&](std::size_t from) { return pg.substr(from); };
  if (pg == "tsql_datetime" || pg.starts_with("timestamp")) return "datetime";
  if (pg == "date") return "date";
  if (pg == "tsql_bit" || pg == "boolean") return "bit";
  if (pg == "integer") return "int";
  if (pg == "smallint") return "smallint";
  if (pg == "bigint") return "bigint";
  // Has to be tested before plain "character", which is a prefix of it and would turn "character
  // varying(50)" into "char varying(50)".
  if (pg.starts_with("character varying")) return pg.size() > 17 ? "varchar" + tail(17) : "varchar(max)";
  if (pg.starts_with("character")) return pg.size() > 9 ? "char" + tail(9) : "char(1)";
  if (pg == "text") return "varchar(max)";
  if (pg.starts_with("numeric")) return pg.size() > 7 ? "decimal" + tail(7) : "decimal(38,10)";
  if (pg == "double precision") return "float";
  if (pg == "real") return "real";
  if (pg == "bytea") return "varbinary(max)";
  if (pg == "uuid" || pg == "tsql_uniqueidentifier") return "uniqueidentifier";
  return pg;
}

// A statement that runs at most once between resets. step() and column_count() may come first in
// either order: whichever does calls run(), and executed_ stops the other from running it again.
class PostgresStatement final : public EngineStatement {
 public:
  PostgresStatement(PostgresEngine& e, Statement st, bool returns_key)
      : e_(e), st_(std::move(st)), returns_key_(returns_key) {}

  // The interpreter's indexes start at 1 and the driver layer's at 0. Errors caught here carry no
  // SQLSTATE, so postgres_error keeps the server's words and the reach Abort.
  Status bind(int index, const Value& value) override {
    try {
      // PostgreSQL reads infinities and NaN as texts
      if (const auto* d = std::get_if<double>(&value); d && !std::isfinite(*d)) {
        st_.bind(static_cast<std::size_t>(index - 1),
                 Variant(std::u16string(std::isnan(*d) ? u"NaN" : *d > 0 ? u"Infinity" : u"-Infinity")));
        return Status::success();
      }
      st_.bind(static_cast<std::size_t>(index - 1), variant_of(value));
    } catch (const Error& err) {
      return postgres_error(err, u"");
    }
    return Status::success();
  }

  Result<bool> step() override {
    if (!executed_) run();
    // The failure stays until reset(), so stepping again returns the same error rather than
    // running the statement twice.
    if (failure_) return *failure_;
    if (!fetched_) {
      fetched_ = true;
      // An INSERT with RETURNING is read to its end in the first step and shows the caller no
      // rows. The rows counted replace the driver's figure in changes_, and a NULL key leaves the
      // last key as it was.
      if (returns_key_) {
        // the keys of the rows inserted: the last is SCOPE_IDENTITY()
        changes_ = 0;
        try {
          while (st_.fetch()) {
            ++changes_;
            const Variant key = st_.value(0);
            // value() gives a Long within 32 bits and a Double beyond, so the key is read through
            // to_double to accept both.
            if (!key.is_null()) e_.set_last_key(static_cast<int64_t>(automation::to_double(key)));
          }
        } catch (const Error& err) {
          return postgres_error(err, u"");
        }
        return false;
      }
    }
    if (columns_ == 0) return false;
    try {
      return st_.fetch();
    } catch (const Error& err) {
      return postgres_error(err, u"");
    }
  }

  // Known once the statement has run: the interpreter asks after binding, just before the rows.
  int column_count() const override {
    // The interface makes this const, yet the count is unknown before the run. An error is not
    // reported here but kept in failure_ for the next step().
    auto* self = const_cast<PostgresStatement*>(this);
    if (!executed_) self->run();
    return columns_;
  }

  Variant column(int i, const Type& type) const override {
    Variant v = value(i);
    if (v.is_null()) return v;
    // Only this path uses the declared type: a bit that arrives as the number 1 becomes True,
    // while column_value() hands it on as a number.
    if (type.kind == TypeKind::Bit) return Variant(automation::to_double(v) != 0);
    return v;
  }

  Value column_value(int i) const override { return value_of(value(i)); }

  void reset() override {
    st_.reset();
    executed_ = false;
    fetched_ = false;
    failure_.reset();
    columns_ = 0;
  }

  int64_t changes() const override { return changes_; }
  bool reprepared() const override { return false; }

 private:
  Variant value(int i) const {
    try {
      return st_.value(static_cast<std::size_t>(i));
    } catch (const Error&) {
      return Variant::null();
    }
  }

  void run() {
    // Set before anything can fail, so a failed run counts as run and is not tried again until
    // reset().
    executed_ = true;
    // In PostgreSQL an error inside a transaction blocks every later command until a rollback.
    // Going back to a savepoint set just before the statement undoes that statement alone and
    // keeps the transaction usable.
    const bool savepoint = e_.needs_savepoint();
    if (savepoint && !e_.command(u"SAVEPOINT brenmoor254_statement")) {
      failure_ = DbError::statement("The statement's savepoint could not be set.");
      return;
    }
    const Outcome o = st_.run_prepared();
    if (o == Outcome::Failed || st_.error()) {
      failure_ = st_.error() ? postgres_error(*st_.error(), st_.state()) : DbError::statement("The statement failed.");
      if (savepoint) e_.command(u"ROLLBACK TO SAVEPOINT brenmoor254_statement");
      return;
    }
    if (savepoint) e_.command(u"RELEASE SAVEPOINT brenmoor254_statement");
    try {
      columns_ = o == Outcome::NoData ? 0 : static_cast<int>(st_.column_count());
      // The driver's -1 for an unknown count becomes 0.
      changes_ = std::max<int64_t>(st_.rows_affected(), 0);
    } catch (const Error& err) {
      failure_ = postgres_error(err, u"");
    }
    // Hides the RETURNING column, so column_count() reports no result set. step() still reads the
    // keys, because it handles returns_key_ before it looks at columns_.
    if (returns_key_) columns_ = 0;
  }

  PostgresEngine& e_;
  // Mutable because reading a column in a const method moves the driver's statement on.
  mutable Statement st_;
  bool returns_key_;
  bool executed_ = false;
  bool fetched_ = false;
  std::optional<DbError> failure_;
  int columns_ = 0;
  int64_t changes_ = 0;
};

// A statement of the engine's own, run at once; its rows read by `each`.
template <class F>
Status run_own(Handle& h, const std::u16string& sql, const std::vector<Variant>& params, F&& each) {
  try {
    // The reference points into the connection's cache, which is emptied when full. For that
    // reason `each` must not run another cached statement on the same handle while rows are being
    // read.
    Statement& st = h.cached(sql);
    for (std::size_t i = 0; i < params.size(); ++i) st.bind(i, params[i]);
    const Outcome o = st.run_prepared();
    if (o == Outcome::Failed || st.error()) {
      // The error is turned into a DbError before reset(), which forgets it. The reset leaves the
      // cached statement ready for its next use.
      DbError e = st.error() ? postgres_error(*st.error(), st.state()) : DbError::statement("The statement failed.");
      st.reset();
      return e;
    }
    if (o != Outcome::NoData && st.column_count() > 0)
      while (st.fetch()) each(st);
    const int64_t n = st.rows_affected();
    st.reset();
    return n >= 0 ? Status::success() : Status::success();
  } catch (const Error& err) {
    // After an exception the prepared statement is dropped, so the next call with this text
    // prepares it afresh.
    h.forget(sql);
    return postgres_error(err, u"");
  }
}

}  // namespace

// The server's words without psqlODBC's frame ("ERROR: ...;\nError while executing the query").
std::string server_message(std::u16string_view description) {
  std::string m = text::to_utf8(description);
  // The longer ending comes first so that its semicolon goes too; the shorter one alone would
  // leave "...does not exist;".
  for (const char* tail : {";\nError while", "\nError while"}) {
    const std::size_t at = m.find(tail);
    if (at != std::string::npos) m.erase(at);
  }
  if (m.starts_with("ERROR:")) {
    m.erase(0, 6);
    while (!m.empty() && m.front() == ' ') m.erase(0, 1);
  }
  return m;
}

// Starts from the reach Abort and lowers it to Statement only for integrity errors (class 23) and
// division by zero. A lost connection returns at once with the server's words, and an empty state
// also changes nothing.
DbError postgres_error(const Error& e, std::u16string_view state) {
  DbError out;
  out.number = e.number();
  out.message = server_message(e.description());
  out.reach = ErrorReach::Abort;
  if (e.number() == errnum::DbConnection) return out;
  if (starts(state, u"23")) {
    out.reach = ErrorReach::Statement;
  } else if (state == u"22001") {
    return DbError::truncation();
  } else if (state == u"22012") {
    out.message = "Divide by zero error encountered.";
    out.reach = ErrorReach::Statement;
  } else if (state == u"22007" || state == u"22008") {
    out.message = "Conversion failed when converting date and/or time from character string.";
  } else if (state == u"22P02") {
    // SQL Server's words for a text that is no number
    const std::size_t a = out.message.find('"'), b = a == std::string::npos ? a : out.message.rfind('"');
    // Taking the first and the last quote keeps quotes inside the value. `invalid input syntax for
    // type integer: "abc"` yields abc and the message for int; a type not listed keeps the
    // server's message. b > a rules out a single quote mark found from both ends.
    if (b != std::string::npos && b > a) {
      const std::string value = out.message.substr(a + 1, b - a - 1);
      if (out.message.find("type integer") != std::string::npos || out.message.find("type smallint") != std::string::npos ||
          out.message.find("type bigint") != std::string::npos)
        out.message = "Conversion failed when converting the varchar value '" + value + "' to data type int.";
      else if (out.message.find("type numeric") != std::string::npos)
        out.message = "Error converting data type varchar to numeric.";
      else if (out.message.find("type double") != std::string::npos)
        out.message = "Error converting data type varchar to float.";
    }
  } else if (state == u"42P01" || state == u"42703") {
    // SQL Server's words for an unknown table or column
    const std::size_t a = out.message.find('"'), b = a == std::string::npos ? a : out.message.find('"', a + 1);
    // Here the second quote ends the name: `column "x" of relation "t" does not exist` must yield
    // x, where the last quote would take in the relation too. A message without quotes stays as it
    // is.
    if (b != std::string::npos)
      out.message = std::string(state == u"42P01" ? "Invalid object name '" : "Invalid column name '") +
                    out.message.substr(a + 1, b - a - 1) + "'.";
  } else if (state == u"22003") {
    out.message = "Arithmetic overflow error: " + out.message;
  }
  return out;
}

// With this order 03/04/2024 is 3 April. The setting belongs to the session, so it is made once,
// when the engine is attached to the connection.
PostgresEngine::PostgresEngine(Handle& h) : h_(h), interpreter_(*this) {
  // texts read as dates day first, as the site's British regional format has them
  command(u"SET DateStyle = 'ISO, DMY'");
}

// Empties the interpreter while the engine is still whole, since statements from prepare() hold a
// reference to it.
PostgresEngine::~PostgresEngine() { interpreter_.clear(); }

// The cast is unchecked, so nothing but a PostgresEngine may be stored as the attachment of a
// handle passed here.
PostgresEngine& PostgresEngine::of(Handle& h) {
  auto& a = h.attachment();
  if (!a) a = std::make_unique<PostgresEngine>(h);
  return static_cast<PostgresEngine&>(*a);
}

// Uses a statement handle of its own, so savepoint commands do not touch the statement they
// surround. Errors come back only as false, without their text.
bool PostgresEngine::command(const char16_t* sql) {
  try {
    Statement st = h_.statement();
    return st.execute_direct(sql) != Outcome::Failed && !st.error();
  } catch (const Error&) {
    return false;
  }
}

Result<std::unique_ptr<EngineStatement>> PostgresEngine::prepare(const std::string& sql) {
  try {
    Statement st = h_.prepare(text::from_utf8(sql));
    // The test is on the exact text: upper case, INSERT at the very start, blanks around
    // RETURNING. SQL written in another form would show its keys as ordinary rows and leave the
    // last key unset.
    const bool returns_key = sql.starts_with("INSERT ") && sql.find(" RETURNING ") != std::string::npos;
    return std::unique_ptr<EngineStatement>(std::make_unique<PostgresStatement>(*this, std::move(st), returns_key));
  } catch (const Error& e) {
    DbError d = postgres_error(e, u"");
    // A statement that cannot be prepared ends the batch rather than reaching as far as Abort; a
    // lost connection keeps Abort.
    if (d.number != errnum::DbConnection) d.reach = ErrorReach::Batch;
    return d;
  }
}

// A transaction begun directly on the Handle leaves depth_ at 0 but still counts as 1. While
// call_transaction_ is set, the open transaction is reported as none.
int PostgresEngine::transaction_depth() const { return h_.in_transaction() && !call_transaction_ ? std::max(depth_, 1) : 0; }

// Only the outermost begin reaches the driver. Two begins give depth 2; the first commit lowers it
// to 1 and does nothing else, the second commits. The count restarts at 0 when the handle has no
// transaction, in case the last one was ended on the Handle itself.
Status PostgresEngine::begin() {
  try {
    if (!h_.in_transaction()) {
      depth_ = 0;
      h_.begin();
    }
  } catch (const Error& e) {
    return postgres_error(e, u"");
  }
  ++depth_;
  return Status::success();
}

Status PostgresEngine::commit() {
  if (transaction_depth() == 0)
    return DbError::no_open_transaction("COMMIT");
  // For a transaction begun on the Handle itself depth_ goes from 0 to -1, which is not above 0,
  // so the commit goes through; the next line puts the count back to 0.
  if (--depth_ > 0) return Status::success();
  depth_ = 0;
  try {
    h_.commit();
  } catch (const Error& e) {
    return postgres_error(e, u"");
  }
  return Status::success();
}

Status PostgresEngine::rollback() {
  if (transaction_depth() == 0)
    return DbError::no_open_transaction("ROLLBACK");
  // As in T-SQL, one rollback ends the whole transaction, however many begins are open.
  depth_ = 0;
  try {
    h_.rollback();
  } catch (const Error& e) {
    return postgres_error(e, u"");
  }
  return Status::success();
}

// Success with an empty optional means there is no such procedure; an error means the query itself
// failed. Callers have to tell the two apart.
Result<std::optional<ProcedureText>> PostgresEngine::find_procedure(const std::string& name) {
  std::optional<ProcedureText> found;
  Status s = run_own(h_, u"SELECT name, parameters, body FROM sys_procedures WHERE name = CAST(? AS varchar)",
                     {Variant(text::from_utf8(name))}, [&](Statement& st) {
                       ProcedureText p;
                       for (int i = 0; i < 3; ++i) {
                         const Variant v = st.value(static_cast<std::size_t>(i));
                         const std::string t = v.is_null() ? std::string() : text::to_utf8(automation::to_string(v));
                         (i == 0 ? p.name : i == 1 ? p.parameters : p.body) = t;
                       }
                       found = std::move(p);
                     });
  if (!s) return s.error();
  return found;
}

Status PostgresEngine::store_procedure(const ProcedureText& p, bool replace) {
  std::optional<ProcedureText> existing;
  {
    Result<std::optional<ProcedureText>> f = find_procedure(p.name);
    if (!f) return f.error();
    existing = f.value();
  }
  if (replace && !existing)
    return DbError::statement("Cannot alter the procedure '" + p.name + "', because it does not exist.");
  if (!replace && existing) return DbError::statement("There is already an object named '" + p.name + "' in the database.");
  const std::vector<Variant> params{Variant(text::from_utf8(p.name)), Variant(text::from_utf8(p.parameters)),
                                    Variant(text::from_utf8(p.body))};
  // The UPDATE names its key last, so the parameters are put in the order parameters, body, name;
  // the INSERT takes them as they stand.
  if (replace)
    return run_own(h_, u"UPDATE sys_procedures SET parameters = CAST(? AS varchar), body = CAST(? AS text) WHERE name = CAST(? AS varchar)",
                   {params[1], params[2], params[0]}, [](Statement&) {});
  return run_own(h_, u"INSERT INTO sys_procedures (name, parameters, body) VALUES (CAST(? AS varchar), CAST(? AS varchar), CAST(? AS text))",
                 params, [](Statement&) {});
}

Status PostgresEngine::drop_procedure(const std::string& name) {
  Result<std::optional<ProcedureText>> f = find_procedure(name);
  if (!f) return f.error();
  // A DELETE that matches no row succeeds, so the missing procedure has to be found out
  // beforehand.
  if (!f.value())
    return DbError::statement("Cannot drop the procedure '" + name + "', because it does not exist or you do not have "
                              "permission.");
  return run_own(h_, u"DELETE FROM sys_procedures WHERE name = CAST(? AS varchar)", {Variant(text::from_utf8(name))},
                 [](Statement&) {});
}

void PostgresEngine::schema_changed() {
  interpreter_.clear();
  // table() hands out bare pointers into these objects. Moving the owners to retired_ keeps such
  // pointers valid, while the emptied map makes the next lookup read the catalogue again.
  for (auto& [name, info] : tables_) retired_.push_back(std::move(info));
  tables_.clear();
}

// The name must already be in lower case, as it is both the map's key and the text compared with
// lower(relname). An unknown table gives success with a null pointer and is not remembered, so one
// created later is found.
Result<const TableInfo*> PostgresEngine::table(const std::string& lower_name) {
  if (auto it = tables_.find(lower_name); it != tables_.end()) return static_cast<const TableInfo*>(it->second.get());
  Result<std::unique_ptr<TableInfo>> loaded = load_table(lower_name);
  if (!loaded) return loaded.error();
  if (!loaded.value()) return static_cast<const TableInfo*>(nullptr);
  // Taken before the owner moves into the map; moving a unique_ptr does not move the object, so
  // the address stays right.
  const TableInfo* out = loaded.value().get();
  tables_.emplace(lower_name, std::move(loaded).value());
  return out;
}

Result<std::unique_ptr<TableInfo>> PostgresEngine::load_table(const std::string& lower_name) {
  auto info = std::make_unique<TableInfo>();
  bool found = false;
  std::vector<int> identities;
  // One row comes back per live user column, in column order. A column counts as an identity if
  // declared so or if its default calls nextval, as serial columns do, and as indexed at any
  // position in any index. The visibility test leaves out tables that the search path does not
  // reach or hides behind another of the same name.
  Status s = run_own(
      h_,
      u"SELECT c.relname, c.relkind, a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull, "
      u"CASE WHEN a.attidentity <> '' OR coalesce(pg_get_expr(d.adbin, d.adrelid), '') LIKE 'nextval(%' THEN 1 ELSE 0 END, "
      u"CASE WHEN EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = c.oid AND a.attnum = ANY (i.indkey)) THEN 1 ELSE 0 END "
      u"FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
      u"LEFT JOIN pg_attrdef d ON d.adrelid = c.oid AND d.adnum = a.attnum "
      u"WHERE lower(c.relname) = CAST(? AS varchar) AND c.relkind IN ('r', 'v', 'p', 'm', 'f') AND pg_table_is_visible(c.oid) "
      u"ORDER BY a.attnum",
      {Variant(text::from_utf8(lower_name))}, [&](Statement& st) {
        found = true;
        info->name = text::to_utf8(automation::to_string(st.value(0)));
        info->view = automation::to_string(st.value(1)) == u"v";
        ColumnInfo c;
        c.name = text::to_utf8(automation::to_string(st.value(2)));
        c.declared = declared_type(text::to_utf8(automation::to_string(st.value(3))));
        c.type = type_of_declaration(c.declared);
        // The flag may arrive as text or as a number, so "1", "t" and a nonzero number all mean
        // NOT NULL.
        const Variant not_null = st.value(4);
        c.not_null = not_null.is_string() ? not_null.as_string() == u"1" || text::iequals(not_null.as_string(), u"t")
                                          : automation::to_double(not_null) != 0;
        // The size before push_back is this column's own 0-based position; the name map below
        // relies on the same order.
        if (automation::to_long(st.value(5)) != 0) identities.push_back(static_cast<int>(info->columns.size()));
        c.indexed = automation::to_long(st.value(6)) != 0;
        info->by_lower_name.emplace(detail::ascii_lower(c.name), info->columns.size());
        info->columns.push_back(std::move(c));
      });
  if (!s) return s.error();
  if (!found) return std::unique_ptr<TableInfo>();
  // With several candidates none is chosen, and identity keeps its initial value.
  if (identities.size() == 1) info->identity = identities[0];
  return info;
}

}  // namespace brenmoor254::db::odbc
