#include "platform/db/sqlite_handle.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>

#include "platform/automation/error.h"
#include "platform/db/procedure_catalogue.h"
#include "platform/db/sql_datetime.h"
#include "platform/db/sqlite_functions.h"
#include "platform/db/tsql_lexer.h"
#include "platform/db/static_rowset.h"
#include "platform/text/dates.h"
#include "platform/text/text.h"

namespace brenmoor254::db::detail {

using automation::Error;
namespace errnum = automation::errnum;

namespace {

constexpr std::size_t kMaxCachedBatches = 256;

std::u16string u16_of(std::string_view s) { return text::from_utf8(s); }

[[noreturn]] void statement_error(std::string_view msg) { throw Error(errnum::DbStatement, u16_of(msg)); }

// SQL Server's words for the common SQLite messages.
std::string sql_server_message(std::string msg) {
  auto starts = [&](std::string_view p) { return msg.compare(0, p.size(), p) == 0; };
  if (starts("no such column: ")) return "Invalid column name '" + msg.substr(16) + "'.";
  if (starts("no such table: ")) return "Invalid object name '" + msg.substr(15) + "'.";
  if (starts("no such function: ")) return "'" + msg.substr(18) + "' is not a recognized built-in function name.";
  if (starts("ambiguous column name: ")) return "Ambiguous column name '" + msg.substr(23) + "'.";
  if (starts("near \"")) {
    const std::size_t q = msg.find("\": syntax error");
    if (q != std::string::npos) return "Incorrect syntax near '" + msg.substr(6, q - 6) + "'.";
  }
  if (msg == "incomplete input") return "Incorrect syntax near the end of the statement.";
  return msg;
}

bool file_identity(const std::string& path, uint64_t& dev, uint64_t& ino) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  dev = static_cast<uint64_t>(st.st_dev);
  ino = static_cast<uint64_t>(st.st_ino);
  return true;
}

Variant date_value(const DateTimeParts& p) {
  text::DateParts d;
  d.year = p.year;
  d.month = p.month;
  d.day = p.day;
  d.hour = p.hour;
  d.minute = p.minute;
  d.second = p.second;
  d.millisecond = p.millisecond;
  return Variant(text::make_date(d));
}

Variant read_value(sqlite3_stmt* s, int c, SqlType kind) {
  switch (sqlite3_column_type(s, c)) {
    case SQLITE_NULL: return Variant::null();
    case SQLITE_INTEGER: {
      const sqlite3_int64 v = sqlite3_column_int64(s, c);
      if (kind == SqlType::Bit) return Variant(v != 0);
      if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
        return Variant(static_cast<int32_t>(v));
      return Variant(static_cast<double>(v));
    }
    case SQLITE_FLOAT: return Variant(sqlite3_column_double(s, c));
    default: break;
  }
  if (kind == SqlType::Datetime) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
    const std::string_view txt(p, static_cast<std::size_t>(sqlite3_column_bytes(s, c)));
    if (auto parts = parse_iso_datetime(txt)) return date_value(*parts);
    if (auto parts = parse_sql_datetime(txt)) return date_value(*parts);
  }
  const auto* w = static_cast<const char16_t*>(sqlite3_column_text16(s, c));
  const std::size_t n = static_cast<std::size_t>(sqlite3_column_bytes16(s, c)) / 2;
  return Variant(std::u16string(w ? w : u"", w ? n : 0));
}

// Resets a statement however its run ends.
struct StatementReset {
  sqlite3_stmt* s;
  ~StatementReset() {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

BoundValue bind_value_of(const Variant& v, const ProcedureParam& p, std::string_view proc) {
  using automation::VarType;
  const auto conversion = [&](std::string_view from) -> Error {
    const char* to = p.type == SqlType::Number ? "int" : p.type == SqlType::Bit ? "bit" : p.type == SqlType::Datetime ? "datetime" : "varchar";
    return Error(errnum::DbStatement, u16_of("Error converting data type " + std::string(from) + " to " + to + "."));
  };
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
    case VarType::Missing: return std::monostate{};
    case VarType::Object: throw Error(errnum::DbStatement, u16_of("Invalid parameter value for procedure " + std::string(proc) + "."));
    default: break;
  }
  if (p.type == SqlType::Bit) {
    if (v.is_string()) {
      const std::u16string t = text::trim(v.as_string());
      if (text::iequals(t, u"true")) return int64_t{1};
      if (text::iequals(t, u"false")) return int64_t{0};
      double d = 0;
      if (!automation::parse_number(t, d)) throw conversion("varchar");
      return int64_t{d != 0};
    }
    if (v.type() == VarType::Date) throw conversion("datetime");
    return int64_t{automation::to_double(v) != 0};
  }
  if (p.type == SqlType::Number) {
    if (v.is_string()) {
      double d = 0;
      if (!automation::parse_number(v.as_string(), d)) throw conversion("varchar");
      if (d == std::trunc(d) && std::fabs(d) < 9.2e18) return static_cast<int64_t>(d);
      return d;
    }
    if (v.type() == VarType::Double) {
      const double d = v.as_double();
      if (d == std::trunc(d) && std::fabs(d) < 9.2e18) return static_cast<int64_t>(d);
      return d;
    }
    if (v.type() == VarType::Date) return v.as_date().serial;
    return static_cast<int64_t>(automation::to_double(v));
  }
  if (p.type == SqlType::Datetime) {
    if (v.type() == VarType::Date) return text::format_iso(v.as_date());
    const std::string s = text::to_utf8(automation::to_string(v));
    auto parts = parse_sql_datetime(s);
    if (!parts) throw Error(errnum::DbStatement, u16_of(kDateConversionError));
    return u16_of(format_iso(*parts));
  }
  if (v.is_string()) return v.as_string();
  return automation::to_string(v);
}

}  // namespace

[[noreturn]] void throw_sqlite_error(sqlite3* db, int rc) {
  const int primary = rc & 0xff;
  std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  int32_t number = errnum::DbStatement;
  if (rc == SQLITE_READONLY && db) {
    const char* file = sqlite3_db_filename(db, "main");
    msg = "Failed to update database \"" + std::string(file ? file : "") + "\" because the database is read-only.";
  }
  if (primary == SQLITE_CONSTRAINT) number = errnum::DbConstraint;
  else if (primary == SQLITE_CANTOPEN || primary == SQLITE_NOTADB || primary == SQLITE_IOERR || primary == SQLITE_CORRUPT)
    number = errnum::DbConnection;
  throw Error(number, u16_of(sql_server_message(std::move(msg))));
}

struct SqliteHandle::Prepared {
  TranslatedBatch batch;
  std::vector<sqlite3_stmt*> stmts;
  std::vector<std::vector<std::string>> param_names;
  std::vector<std::vector<SqlType>> column_kinds;
  ~Prepared() {
    for (sqlite3_stmt* s : stmts) sqlite3_finalize(s);
  }
};

struct SqliteHandle::ProcEntry {
  std::string parameters, body;
  std::vector<ProcedureParam> params;
  std::shared_ptr<Prepared> prepared;
};

SqliteHandle::SqliteHandle(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

SqliteHandle::~SqliteHandle() {
  batches_.clear();
  procedures_.clear();
  sqlite3_finalize(schema_version_stmt_);
  sqlite3_finalize(proc_lookup_stmt_);
  sqlite3_close_v2(db_);
}

std::unique_ptr<SqliteHandle> SqliteHandle::open(const std::string& path, bool create) {
  if (path.empty()) throw Error(errnum::DbConnection, u"No database file is named in the connection string.");
  // Only init-db makes a database: a mistyped path, or a file left empty, would otherwise run the
  // page on a new empty database.
  auto refuse = [&](const std::string& why) {
    throw Error(errnum::DbConnection, u16_of("Cannot open database \"" + path + "\": " + why + "."));
  };
  if (!create) {
    struct stat st {};
    const bool found = ::stat(path.c_str(), &st) == 0;
    if (!found && errno == ENOENT) refuse("the file does not exist");
    if (found && S_ISREG(st.st_mode) && st.st_size == 0) refuse("the file is empty");
  }
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  auto fail = [&](int code) {
    const std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    sqlite3_close_v2(db);
    refuse(msg);
  };
  if (rc != SQLITE_OK) fail(rc);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  // Writers use the write-ahead log and leave its two files in place when the last of them closes
  // (the log emptied), so that an account that may read the file and its folder but not write
  // them can still open it. A connection that may not write changes nothing.
  int persist = 1;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
  const char* setup = sqlite3_db_readonly(db, "main") == 1
                          ? "PRAGMA synchronous=NORMAL;"
                          : "PRAGMA journal_mode=WAL; PRAGMA journal_size_limit=4194304; PRAGMA synchronous=NORMAL;";
  rc = sqlite3_exec(db, setup, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) fail(rc);
  register_functions(db);
  std::unique_ptr<SqliteHandle> h(new SqliteHandle(db, path));
  file_identity(path, h->dev_, h->ino_);
  h->checked_ = std::chrono::steady_clock::now();
  return h;
}

bool SqliteHandle::still_current() {
  // a stat per statement would cost a quarter of a cached query: the file is looked at again
  // when a second has passed since the last look
  const auto now = std::chrono::steady_clock::now();
  if (now - checked_ < std::chrono::seconds(1)) return true;
  checked_ = now;
  uint64_t dev = 0, ino = 0;
  return file_identity(path_, dev, ino) && dev == dev_ && ino == ino_;
}

namespace {
// Bumped whenever a handle of this process drops its schema caches, so the process's other handles
// look at the schema version at once.
std::atomic<uint64_t> schema_generation{0};
}  // namespace

void SqliteHandle::invalidate() {
  schema_generation.fetch_add(1, std::memory_order_relaxed);
  names_loaded_ = false;
  table_names_.clear();
  tables_.clear();
  batches_.clear();
  procedures_.clear();
}

void SqliteHandle::check_schema() {
  // Reading the schema version is a read transaction of its own (file locks), as dear as the
  // cached statement itself. A change made in this process shows in the generation; one made by
  // another process is looked for when a second has passed, as for a replaced file.
  const uint64_t generation = schema_generation.load(std::memory_order_relaxed);
  const auto now = std::chrono::steady_clock::now();
  if (schema_version_ != -1 && generation == generation_ && now - schema_checked_ < std::chrono::seconds(1)) return;
  schema_checked_ = now;
  if (!schema_version_stmt_ &&
      sqlite3_prepare_v3(db_, "PRAGMA schema_version", -1, SQLITE_PREPARE_PERSISTENT, &schema_version_stmt_, nullptr) != SQLITE_OK)
    throw_sqlite_error(db_, sqlite3_errcode(db_));
  StatementReset reset{schema_version_stmt_};
  const int rc = sqlite3_step(schema_version_stmt_);
  if (rc != SQLITE_ROW) throw_sqlite_error(db_, rc);
  const int64_t v = sqlite3_column_int64(schema_version_stmt_, 0);
  if (v != schema_version_) {
    if (schema_version_ != -1) invalidate();
    schema_version_ = v;
  }
  generation_ = generation;  // a change made meanwhile is looked at next time
}

const TableInfo* SqliteHandle::table(const std::string& lower_name) {
  if (!names_loaded_) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT name FROM sqlite_master WHERE type IN ('table','view')", -1, &s, nullptr) == SQLITE_OK) {
      while (sqlite3_step(s) == SQLITE_ROW) {
        const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        table_names_[ascii_lower(name)] = name;
      }
    }
    sqlite3_finalize(s);
    table_names_.emplace("information_schema_columns", "information_schema_columns");
    names_loaded_ = true;
  }
  auto cached = tables_.find(lower_name);
  if (cached != tables_.end()) return cached->second.get();
  auto named = table_names_.find(lower_name);
  if (named == table_names_.end()) return nullptr;
  auto info = std::make_unique<TableInfo>();
  info->name = named->second;
  sqlite3_stmt* s = nullptr;
  int pk_count = 0;
  bool integer_pk = false;
  if (sqlite3_prepare_v2(db_, "SELECT name, type, pk FROM pragma_table_info(?1)", -1, &s, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(s, 1, info->name.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(s) == SQLITE_ROW) {
      ColumnInfo c;
      c.name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      const auto* ty = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
      c.declared = ty ? ty : "";
      c.type = type_of_declaration(c.declared);
      if (sqlite3_column_int(s, 2) > 0) {
        ++pk_count;
        integer_pk = iequals_ascii(c.declared, "integer");
      }
      info->by_lower_name.emplace(ascii_lower(c.name), info->columns.size());
      info->columns.push_back(std::move(c));
    }
  }
  sqlite3_finalize(s);
  info->has_identity = pk_count == 1 && integer_pk;
  const TableInfo* out = info.get();
  tables_.emplace(lower_name, std::move(info));
  return out;
}

std::shared_ptr<SqliteHandle::Prepared> SqliteHandle::prepare_batch(const std::string& tsql, const ParamTypes* params) {
  auto p = std::make_shared<Prepared>();
  p->batch = translate_batch(tsql, *this, params);
  p->stmts.assign(p->batch.statements.size(), nullptr);
  p->param_names.resize(p->batch.statements.size());
  p->column_kinds.resize(p->batch.statements.size());
  return p;
}

sqlite3_stmt* SqliteHandle::statement(Prepared& batch, std::size_t i) {
  if (batch.stmts[i]) return batch.stmts[i];
  const TranslatedStatement& st = batch.batch.statements[i];
  sqlite3_stmt* s = nullptr;
  const int rc = sqlite3_prepare_v3(db_, st.sql.data(), static_cast<int>(st.sql.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(s);
    throw_sqlite_error(db_, rc);
  }
  if (!s) statement_error("Incorrect syntax near the end of the statement.");
  auto& names = batch.param_names[i];
  for (int k = 1, n = sqlite3_bind_parameter_count(s); k <= n; ++k) {
    const char* nm = sqlite3_bind_parameter_name(s, k);
    names.emplace_back(nm ? nm : "?");
  }
  auto& kinds = batch.column_kinds[i];
  for (int c = 0, n = sqlite3_column_count(s); c < n; ++c) {
    const char* decl = sqlite3_column_decltype(s, c);
    SqlType k = decl ? type_of_declaration(decl) : SqlType::Unknown;
    if (!decl && static_cast<std::size_t>(c) < st.result_types.size()) k = st.result_types[c];
    kinds.push_back(k);
  }
  batch.stmts[i] = s;
  return s;
}

BatchResult SqliteHandle::run(Prepared& batch, const ParamValues* params, Identities ids) {
  const TranslatedBatch& tb = batch.batch;
  if (!tb.error.empty()) statement_error(tb.error);
  for (const auto& st : tb.statements)
    if (!st.compile_error.empty()) statement_error(st.compile_error);
  // Like SQL Server, a batch that does not compile runs nothing (unless it creates what later
  // statements use).
  if (!tb.has_ddl)
    for (std::size_t i = 0; i < tb.statements.size(); ++i)
      if (tb.statements[i].kind != StatementKind::NoOp && !tb.statements[i].sql.empty()) statement(batch, i);

  // variables live in a copy of the parameters for the length of the run
  ParamValues variables;
  if (tb.has_variables) {
    if (params) variables = *params;
    params = &variables;
  }
  BatchResult result;
  std::unique_ptr<StaticRowset> rows;
  bool schema_changed = false;
  for (std::size_t i = 0; i < tb.statements.size(); ++i) {
    const TranslatedStatement& st = tb.statements[i];
    switch (st.kind) {
      case StatementKind::NoOp: continue;
      case StatementKind::CreateProcedure: define_procedure(st.source, false); continue;
      case StatementKind::AlterProcedure: define_procedure(st.source, true); continue;
      case StatementKind::DropProcedure: drop_procedure(st.source); continue;
      default: break;
    }
    if (!st.runtime_error.empty()) statement_error(st.runtime_error);
    if (st.kind == StatementKind::Declare && st.sql.empty()) {
      variables[st.variable] = std::monostate{};
      continue;
    }
    if (st.kind == StatementKind::SetVariable && !variables.count(st.variable))
      statement_error("Must declare the scalar variable \"@" + st.variable + "\".");
    if (st.kind == StatementKind::Return && st.sql.empty()) {
      result.return_value = Variant(int32_t{0});
      break;
    }
    sqlite3_stmt* s = statement(batch, i);
    StatementReset reset{s};
    const auto& names = batch.param_names[i];
    for (std::size_t k = 0; k < names.size(); ++k) {
      const int idx = static_cast<int>(k + 1);
      const std::string& nm = names[k];
      if (nm == kScopeIdentityParam) {
        if (ids.scope) sqlite3_bind_int64(s, idx, *ids.scope);
        continue;
      }
      if (nm == kIdentityParam) {
        if (ids.last && *ids.last) sqlite3_bind_int64(s, idx, **ids.last);
        continue;
      }
      const BoundValue* v = nullptr;
      if (params && nm.size() > 1) {
        auto it = params->find(nm.substr(1));
        if (it != params->end()) v = &it->second;
      }
      if (!v) statement_error("Must declare the scalar variable \"" + nm + "\".");
      if (const auto* n = std::get_if<int64_t>(v)) sqlite3_bind_int64(s, idx, *n);
      else if (const auto* d = std::get_if<double>(v)) sqlite3_bind_double(s, idx, *d);
      else if (const auto* t = std::get_if<std::u16string>(v))
        sqlite3_bind_text16(s, idx, t->data(), static_cast<int>(t->size() * 2), SQLITE_TRANSIENT);
    }
    if (st.kind == StatementKind::Declare || st.kind == StatementKind::SetVariable) {
      // the value of the expression, or NULL when it gives no row
      BoundValue value;
      const int rc = sqlite3_step(s);
      if (rc == SQLITE_ROW) {
        switch (sqlite3_column_type(s, 0)) {
          case SQLITE_INTEGER: value = static_cast<int64_t>(sqlite3_column_int64(s, 0)); break;
          case SQLITE_FLOAT: value = sqlite3_column_double(s, 0); break;
          case SQLITE_NULL: break;
          default: {
            const auto* w = static_cast<const char16_t*>(sqlite3_column_text16(s, 0));
            value = std::u16string(w, static_cast<std::size_t>(sqlite3_column_bytes16(s, 0)) / 2);
          }
        }
      } else if (rc != SQLITE_DONE) {
        throw_sqlite_error(db_, rc);
      }
      variables[st.variable] = std::move(value);
      continue;
    }
    const int ncols = sqlite3_column_count(s);
    const bool collect = ncols > 0 && !rows && st.kind != StatementKind::Return;
    if (collect) {
      std::vector<std::u16string> cols;
      for (int c = 0; c < ncols; ++c) {
        const auto* nm = static_cast<const char16_t*>(sqlite3_column_name16(s, c));
        cols.emplace_back(nm ? nm : u"");
      }
      rows = std::make_unique<StaticRowset>(std::move(cols));
    }
    const auto& kinds = batch.column_kinds[i];
    for (;;) {
      const int rc = sqlite3_step(s);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) throw_sqlite_error(db_, rc);
      if (st.kind == StatementKind::Return) {
        // RETURN expr: a NULL status becomes 0, as SQL Server does
        if (sqlite3_column_type(s, 0) == SQLITE_NULL) {
          result.return_value = Variant(int32_t{0});
        } else {
          const double d = sqlite3_column_double(s, 0);
          if (d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max())
            statement_error("Arithmetic overflow error converting expression to data type int.");
          result.return_value = Variant(static_cast<int32_t>(sqlite3_column_int64(s, 0)));
        }
        break;
      }
      if (collect)
        for (int c = 0; c < ncols; ++c) rows->add_value(read_value(s, c, kinds[static_cast<std::size_t>(c)]));
    }
    // a statement SQLite had to prepare again means another connection changed the schema
    if (sqlite3_stmt_status(s, SQLITE_STMTSTATUS_REPREPARE, 1) > 0) schema_changed = true;
    if (st.kind == StatementKind::Return) break;
    if (st.kind == StatementKind::Insert && st.insert_identity && sqlite3_changes(db_) > 0) {
      ids.scope = sqlite3_last_insert_rowid(db_);
      if (ids.last) *ids.last = ids.scope;
    }
  }
  if (tb.has_ddl || schema_changed) invalidate();
  result.rows = rows ? std::move(rows) : std::make_unique<StaticRowset>();
  return result;
}

BatchResult SqliteHandle::execute(const std::string& tsql, Identities ids) {
  // a cached translation holds the column types of the schema it was made for: another connection
  // may have changed the schema since, so it is looked at before every run
  check_schema();
  auto it = batches_.find(tsql);
  std::shared_ptr<Prepared> p;
  if (it != batches_.end()) {
    p = it->second;
  } else {
    p = prepare_batch(tsql, nullptr);
    if (batches_.size() >= kMaxCachedBatches) batches_.clear();
    if (!p->batch.has_ddl) batches_.emplace(tsql, p);
  }
  return run(*p, nullptr, ids);
}

BatchResult SqliteHandle::call_procedure(std::u16string_view name16, std::span<const Parameter> params, Identities ids) {
  std::string name = text::to_utf8(text::trim(name16));
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  if (name.size() > 4 && iequals_ascii(std::string_view(name).substr(0, 4), "dbo.")) name = name.substr(4);
  const std::string key = ascii_lower(name);
  const auto not_found = [&] { return Error(errnum::DbStatement, u16_of("Could not find stored procedure '" + name + "'.")); };

  std::string parameters, body;
  {
    if (!proc_lookup_stmt_ &&
        sqlite3_prepare_v3(db_, "SELECT parameters, body FROM sys_procedures WHERE name = ?1 COLLATE NOCASE", -1,
                           SQLITE_PREPARE_PERSISTENT, &proc_lookup_stmt_, nullptr) != SQLITE_OK) {
      sqlite3_finalize(proc_lookup_stmt_);
      proc_lookup_stmt_ = nullptr;
      throw not_found();
    }
    sqlite3_stmt* s = proc_lookup_stmt_;
    StatementReset reset{s};
    sqlite3_bind_text(s, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      const auto* pa = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      const auto* bo = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
      parameters = pa ? pa : "";
      body = bo ? bo : "";
    }
    if (rc != SQLITE_ROW) throw not_found();
  }

  check_schema();  // as for a batch: the cached body was translated for the schema of its time
  std::shared_ptr<ProcEntry> proc;  // stays alive while it runs
  if (auto it = procedures_.find(key); it != procedures_.end() && it->second->parameters == parameters &&
                                       it->second->body == body)
    proc = it->second;
  if (!proc) {
    auto e = std::make_shared<ProcEntry>();
    e->parameters = parameters;
    e->body = body;
    std::string err;
    auto decl = parse_parameters(parameters, err);
    if (!decl) statement_error("Procedure " + name + ": " + err);
    e->params = std::move(*decl);
    ParamTypes types;
    for (const auto& p : e->params) types[p.name] = p.type;
    e->prepared = prepare_batch(body, &types);
    procedures_[key] = e;
    proc = e;
  }

  ParamValues values;
  for (const Parameter& given : params) {
    if (given.kind == Parameter::Kind::ReturnValue) continue;
    std::u16string gname = given.name;
    if (!gname.empty() && gname.front() == u'@') gname.erase(0, 1);
    const std::string glower = ascii_lower(text::to_utf8(gname));
    const ProcedureParam* decl = nullptr;
    for (const auto& p : proc->params)
      if (p.name == glower) decl = &p;
    if (!decl) statement_error("@" + text::to_utf8(gname) + " is not a parameter for procedure " + name + ".");
    ProcedureParam as_given = *decl;
    if (given.kind == Parameter::Kind::Boolean && as_given.type == SqlType::Unknown) as_given.type = SqlType::Bit;
    values[decl->name] = bind_value_of(given.value, as_given, name);
  }
  for (const auto& p : proc->params) {
    if (values.count(p.name)) continue;
    if (!p.default_value) {
      statement_error("Procedure or function '" + name + "' expects parameter '" + p.spelled + "', which was not supplied.");
    }
    // the default literal converts to the parameter's type as a given value does: 'it''s' is it's,
    // a date text is stored as ISO
    const std::string& d = *p.default_value;
    Variant given = Variant::null();
    if (d.size() >= 2 && d.front() == '\'') {
      std::string unquoted;
      for (std::size_t i = 1; i + 1 < d.size(); ++i) {
        unquoted += d[i];
        if (d[i] == '\'') ++i;
      }
      given = Variant(u16_of(unquoted));
    } else if (!iequals_ascii(d, "null")) {
      given = Variant(u16_of(d));
    }
    values[p.name] = bind_value_of(given, p, name);
  }
  ids.scope.reset();
  return run(*proc->prepared, &values, ids);
}

void SqliteHandle::exec_raw(const std::string& sql) {
  char* err = nullptr;
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    throw Error((rc & 0xff) == SQLITE_CONSTRAINT ? errnum::DbConstraint : errnum::DbStatement, u16_of(msg));
  }
  invalidate();
}

void SqliteHandle::define_procedure(const std::string& source, bool replace) {
  std::string err;
  auto def = parse_procedure_definition(source, err);
  if (!def) statement_error(err);
  std::string perr;
  auto decl = parse_parameters(def->parameters, perr);
  if (!decl) statement_error(perr);
  // the body must at least be T-SQL the engine understands
  ParamTypes types;
  for (const auto& p : *decl) types[p.name] = p.type;
  const TranslatedBatch body = translate_batch(def->body, *this, &types);
  if (!body.error.empty()) statement_error(body.error);
  for (const auto& st : body.statements)
    if (!st.compile_error.empty()) statement_error(st.compile_error);
  const char* sql = replace ? "UPDATE sys_procedures SET parameters = ?2, body = ?3 WHERE name = ?1 COLLATE NOCASE"
                            : "INSERT INTO sys_procedures (name, parameters, body) VALUES (?1, ?2, ?3)";
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql, -1, &s, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(s);
    throw_sqlite_error(db_, rc);
  }
  sqlite3_bind_text(s, 1, def->name.data(), static_cast<int>(def->name.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 2, def->parameters.data(), static_cast<int>(def->parameters.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 3, def->body.data(), static_cast<int>(def->body.size()), SQLITE_TRANSIENT);
  rc = sqlite3_step(s);
  sqlite3_finalize(s);
  if ((rc & 0xff) == SQLITE_CONSTRAINT)
    statement_error("There is already an object named '" + def->name + "' in the database.");
  if (rc != SQLITE_DONE) throw_sqlite_error(db_, rc);
  if (replace && sqlite3_changes(db_) == 0)
    statement_error("Cannot alter the procedure '" + def->name + "', because it does not exist.");
  procedures_.erase(ascii_lower(def->name));
}

void SqliteHandle::drop_procedure(const std::string& source) {
  const std::string name = parse_drop_procedure(source);
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db_, "DELETE FROM sys_procedures WHERE name = ?1 COLLATE NOCASE", -1, &s, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(s);
    throw_sqlite_error(db_, rc);
  }
  sqlite3_bind_text(s, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  rc = sqlite3_step(s);
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) throw_sqlite_error(db_, rc);
  if (sqlite3_changes(db_) == 0)
    statement_error("Cannot drop the procedure '" + name + "', because it does not exist or you do not have permission.");
  procedures_.erase(ascii_lower(name));
}

}  // namespace brenmoor254::db::detail
