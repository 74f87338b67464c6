#include "platform/db/sqlite_handle.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "platform/db/sql_datetime.h"
#include "platform/db/tsql_lexer.h"
#include "platform/text/dates.h"
#include "platform/text/text.h"

namespace brenmoor254::db::detail {

namespace errnum = automation::errnum;
using automation::Variant;

// Held by one handle at a time (a flag under a mutex rather than a timed mutex, which the thread
// checker cannot follow).
struct WriterTurn {
  std::mutex m;
  std::condition_variable freed;
  bool held = false;
};

namespace {

// How long a write waits in all for the other writers of the file.
constexpr auto kBusyTimeout = std::chrono::seconds(5);

// The writer turn of the file with this device and inode, shared by every handle of the process on
// it. The registry lives as long as the process: handles of threads still running at exit use it.
std::shared_ptr<WriterTurn> writer_turn_of(uint64_t dev, uint64_t ino) {
  static auto* guard = new std::mutex;
  static auto* turns = new std::map<std::pair<uint64_t, uint64_t>, std::weak_ptr<WriterTurn>>;
  std::lock_guard<std::mutex> g(*guard);
  std::weak_ptr<WriterTurn>& slot = (*turns)[{dev, ino}];
  if (auto t = slot.lock()) return t;
  auto t = std::make_shared<WriterTurn>();
  slot = t;
  if (turns->size() > 64) std::erase_if(*turns, [](const auto& e) { return e.second.expired(); });
  return t;
}

// SQL Server's words for the common SQLite messages.
std::string sql_server_message(std::string msg) {
  auto starts = [&](std::string_view p) { return msg.compare(0, p.size(), p) == 0; };
  if (starts("no such column: ")) return "Invalid column name '" + msg.substr(16) + "'.";
  if (starts("no such table: ")) return "Invalid object name '" + msg.substr(15) + "'.";
  if (starts("no such function: ")) return "'" + msg.substr(18) + "' is not a recognized built-in function name.";
  if (starts("ambiguous column name: ")) return "Ambiguous column name '" + msg.substr(23) + "'.";
  if (starts("NOT NULL constraint failed: ")) {
    const std::string where = msg.substr(28);
    const std::size_t dot = where.find('.');
    if (dot != std::string::npos)
      return "Cannot insert the value NULL into column '" + where.substr(dot + 1) + "', table '" + where.substr(0, dot) +
             "'; column does not allow nulls. INSERT fails.";
  }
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

// Bumped whenever a handle of this process drops its schema caches, so the process's other handles
// look at the schema version at once.
std::atomic<uint64_t> schema_generation{0};

class SqliteStatement final : public EngineStatement {
 public:
  SqliteStatement(SqliteHandle& h, sqlite3_stmt* s) : h_(h), s_(s) {}
  ~SqliteStatement() override { sqlite3_finalize(s_); }

  Status bind(int index, const Value& v) override {
    int rc = SQLITE_OK;
    if (const auto* n = std::get_if<int64_t>(&v)) rc = sqlite3_bind_int64(s_, index, *n);
    else if (const auto* d = std::get_if<double>(&v)) rc = sqlite3_bind_double(s_, index, *d);
    else if (const auto* t = std::get_if<std::string>(&v))
      rc = sqlite3_bind_text64(s_, index, t->data(), t->size(), SQLITE_STATIC, SQLITE_UTF8);
    else if (const auto* b = std::get_if<Blob>(&v))
      rc = sqlite3_bind_blob64(s_, index, b->bytes.data(), b->bytes.size(), SQLITE_STATIC);
    else rc = sqlite3_bind_null(s_, index);
    if (rc != SQLITE_OK) return h_.error_of(rc);
    return Status::success();
  }

  Result<bool> step() override {
    if (!started_) {
      started_ = true;
      BM_TRY(h_.before_first_step(s_));
    }
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) {
      h_.after_statement();
      return false;
    }
    DbError e = h_.error_of(rc);
    h_.after_statement();
    return e;
  }

  int column_count() const override { return sqlite3_column_count(s_); }

  Variant column(int c, const Type& type) const override {
    switch (sqlite3_column_type(s_, c)) {
      case SQLITE_NULL: return Variant::null();
      case SQLITE_INTEGER: {
        const sqlite3_int64 v = sqlite3_column_int64(s_, c);
        if (type.kind == TypeKind::Bit) return Variant(v != 0);
        if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
          return Variant(static_cast<int32_t>(v));
        return Variant(static_cast<double>(v));
      }
      case SQLITE_FLOAT: return Variant(sqlite3_column_double(s_, c));
      default: break;
    }
    if (type.kind == TypeKind::Datetime) {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, c));
      const std::string_view txt(p, static_cast<std::size_t>(sqlite3_column_bytes(s_, c)));
      if (auto parts = parse_iso_datetime(txt)) return date_value(*parts);
      if (auto parts = parse_sql_datetime(txt)) return date_value(*parts);
    }
    const auto* w = static_cast<const char16_t*>(sqlite3_column_text16(s_, c));
    const std::size_t n = static_cast<std::size_t>(sqlite3_column_bytes16(s_, c)) / 2;
    return Variant(std::u16string(w ? w : u"", w ? n : 0));
  }

  Value column_value(int c) const override {
    switch (sqlite3_column_type(s_, c)) {
      case SQLITE_NULL: return Value{};
      case SQLITE_INTEGER: return Value{static_cast<int64_t>(sqlite3_column_int64(s_, c))};
      case SQLITE_FLOAT: return Value{sqlite3_column_double(s_, c)};
      case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(s_, c));
        return Value{Blob{std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s_, c)))}};
      }
      default: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, c));
        return Value{std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s_, c)))};
      }
    }
  }

  void reset() override {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
    if (started_) {
      started_ = false;
      h_.after_statement();
    }
  }

  int64_t changes() const override { return sqlite3_changes64(h_.db()); }

  bool reprepared() const override { return sqlite3_stmt_status(s_, SQLITE_STMTSTATUS_REPREPARE, 1) > 0; }

 private:
  SqliteHandle& h_;
  sqlite3_stmt* s_;
  bool started_ = false;  // stepped since the last reset
};

// A statement of the handle's own (the catalogue's), finalized however it ends.
struct OwnStatement {
  sqlite3_stmt* s = nullptr;
  ~OwnStatement() { sqlite3_finalize(s); }
};

// Opens the file and sets the connection up: the one place that decides how a database file is
// opened.
Result<sqlite3*> open_database_file(const std::string& path, bool create) {
  if (path.empty()) return DbError::connection("No database file is named in the connection string.");
  // Only init-db makes a database: a mistyped path, or a file left empty, would otherwise run the
  // page on a new empty database.
  auto refuse = [&](const std::string& why) {
    return DbError::connection("Cannot open database \"" + path + "\": " + why + ".");
  };
  if (!create) {
    struct stat st {};
    const bool found = ::stat(path.c_str(), &st) == 0;
    if (!found && errno == ENOENT) return refuse("the file does not exist");
    if (found && S_ISREG(st.st_mode) && st.st_size == 0) return refuse("the file is empty");
  }
  // SQLite counts the memory it holds under one lock of the process, which every allocation of
  // every connection takes: threads working on their own connections queue for it. The count is
  // not used, so it is turned off before SQLite starts (when something else in the process
  // started SQLite first, the call is refused and changes nothing).
  static std::once_flag memory_count;
  std::call_once(memory_count, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  auto fail = [&](int code) -> DbError {
    const std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    sqlite3_close_v2(db);
    return refuse(msg);
  };
  if (rc != SQLITE_OK) return fail(rc);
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
  if (rc != SQLITE_OK) return fail(rc);
  return db;
}

}  // namespace

SqliteHandle::SqliteHandle(sqlite3* db, std::string path) : db_(db), path_(std::move(path)), interpreter_(*this) {}

SqliteHandle::~SqliteHandle() {
  interpreter_.clear();
  sqlite3_finalize(schema_version_stmt_);
  sqlite3_finalize(begin_stmt_);
  sqlite3_finalize(commit_stmt_);
  sqlite3_close_v2(db_);
  give_writer_turn();
}

Result<std::unique_ptr<SqliteHandle>> SqliteHandle::open(const std::string& path, bool create) {
  Result<sqlite3*> db = open_database_file(path, create);
  if (!db) return db.error();
  std::unique_ptr<SqliteHandle> h(new SqliteHandle(db.value(), path));
  register_functions(h->db_, &h->function_error_);
  if (file_identity(path, h->dev_, h->ino_)) h->turn_ = writer_turn_of(h->dev_, h->ino_);
  sqlite3_busy_handler(h->db_, &SqliteHandle::busy_wait, h.get());
  sqlite3_wal_hook(h->db_, &SqliteHandle::committed, h.get());
  h->checked_ = std::chrono::steady_clock::now();
  return h;
}

DbError SqliteHandle::error_of(int rc) {
  const int primary = rc & 0xff;
  std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  if (rc == SQLITE_READONLY && db_) {
    const char* file = sqlite3_db_filename(db_, "main");
    msg = "Failed to update database \"" + std::string(file ? file : "") + "\" because the database is read-only.";
  }
  if (function_error_.set) {
    function_error_.set = false;
    return DbError{function_error_.number, std::move(msg), function_error_.reach};
  }
  if (primary == SQLITE_CONSTRAINT) return DbError::constraint(sql_server_message(std::move(msg)));
  if (primary == SQLITE_CANTOPEN || primary == SQLITE_NOTADB || primary == SQLITE_IOERR || primary == SQLITE_CORRUPT)
    return DbError::connection(std::move(msg));
  return DbError::statement(sql_server_message(std::move(msg)));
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

void SqliteHandle::schema_changed() {
  schema_generation.fetch_add(1, std::memory_order_relaxed);
  interpreter_.clear();
  names_loaded_ = false;
  table_names_.clear();
  for (auto& [name, info] : tables_) retired_.push_back(std::move(info));
  tables_.clear();
}

Status SqliteHandle::check_schema(bool new_batch) {
  if (new_batch) retired_.clear();  // no statement of an earlier batch runs any more
  // Reading the schema version is a read transaction of its own (file locks), as dear as the
  // cached statement itself. A change made in this process shows in the generation; one made by
  // another process is looked for when a second has passed, as for a replaced file.
  const uint64_t generation = schema_generation.load(std::memory_order_relaxed);
  const auto now = std::chrono::steady_clock::now();
  if (schema_version_ != -1 && generation == generation_ && now - schema_checked_ < std::chrono::seconds(1))
    return Status::success();
  schema_checked_ = now;
  if (!schema_version_stmt_) {
    const int rc = sqlite3_prepare_v3(db_, "PRAGMA schema_version", -1, SQLITE_PREPARE_PERSISTENT, &schema_version_stmt_, nullptr);
    if (rc != SQLITE_OK) return error_of(rc);
  }
  const int rc = sqlite3_step(schema_version_stmt_);
  const int64_t v = rc == SQLITE_ROW ? sqlite3_column_int64(schema_version_stmt_, 0) : 0;
  sqlite3_reset(schema_version_stmt_);
  if (rc != SQLITE_ROW) return error_of(rc);
  if (v != schema_version_) {
    if (schema_version_ != -1) schema_changed();
    schema_version_ = v;
  }
  generation_ = schema_generation.load(std::memory_order_relaxed);  // a change made meanwhile is looked at next time
  return Status::success();
}

Result<const TableInfo*> SqliteHandle::table(const std::string& lower_name) {
  Result<const TableInfo*> found = find_table(lower_name);
  if (!found || found.value()) return found;
  // not known: another connection may have just created it
  const int64_t seen = schema_version_;
  schema_checked_ = {};
  BM_TRY(check_schema(false));
  if (schema_version_ == seen) return found;
  return find_table(lower_name);
}

Result<const TableInfo*> SqliteHandle::find_table(const std::string& lower_name) {
  if (!names_loaded_) {
    OwnStatement s;
    int rc = sqlite3_prepare_v2(db_,
                                "SELECT name FROM sqlite_master WHERE type IN ('table','view') UNION ALL "
                                "SELECT name FROM sqlite_temp_master WHERE type IN ('table','view')",
                                -1, &s.s, nullptr);
    if (rc != SQLITE_OK) return error_of(rc);
    table_names_.clear();
    while ((rc = sqlite3_step(s.s)) == SQLITE_ROW) {
      const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(s.s, 0));
      table_names_.emplace(ascii_lower(name), name);
    }
    if (rc != SQLITE_DONE) return error_of(rc);
    names_loaded_ = true;
  }
  auto cached = tables_.find(lower_name);
  if (cached != tables_.end()) return static_cast<const TableInfo*>(cached->second.get());
  auto named = table_names_.find(lower_name);
  if (named == table_names_.end()) return static_cast<const TableInfo*>(nullptr);
  auto info = std::make_unique<TableInfo>();
  info->name = named->second;
  OwnStatement s;
  int pk_count = 0;
  int integer_pk = -1;
  int rc = sqlite3_prepare_v2(db_, "SELECT name, type, pk, \"notnull\" FROM pragma_table_info(?1)", -1, &s.s, nullptr);
  if (rc != SQLITE_OK) return error_of(rc);
  {
    sqlite3_bind_text(s.s, 1, info->name.c_str(), -1, SQLITE_TRANSIENT);
    while ((rc = sqlite3_step(s.s)) == SQLITE_ROW) {
      ColumnInfo c;
      c.name = reinterpret_cast<const char*>(sqlite3_column_text(s.s, 0));
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s.s, 1));
      c.declared = t ? t : "";
      c.type = type_of_declaration(c.declared);
      c.not_null = sqlite3_column_int(s.s, 3) != 0;
      if (sqlite3_column_int(s.s, 2) > 0) {
        ++pk_count;
        if (iequals_ascii(c.declared, "integer")) integer_pk = static_cast<int>(info->columns.size());
      }
      const char* collation = nullptr;
      if (sqlite3_table_column_metadata(db_, nullptr, info->name.c_str(), c.name.c_str(), nullptr, &collation, nullptr,
                                        nullptr, nullptr) == SQLITE_OK &&
          collation)
        c.nocase = iequals_ascii(collation, "nocase");
      info->by_lower_name.emplace(ascii_lower(c.name), info->columns.size());
      info->columns.push_back(std::move(c));
    }
    if (rc != SQLITE_DONE) return error_of(rc);
  }
  if (pk_count == 1 && integer_pk >= 0) info->identity = integer_pk;
  // which columns an index can find rows by (the printer writes text comparisons to use them)
  OwnStatement ix;
  rc = sqlite3_prepare_v2(db_,
                          "SELECT ii.name, ii.seqno, (SELECT count(*) FROM pragma_index_info(il.name)) FROM "
                          "pragma_index_list(?1) il JOIN pragma_index_info(il.name) ii",
                          -1, &ix.s, nullptr);
  if (rc != SQLITE_OK) return error_of(rc);
  {
    sqlite3_bind_text(ix.s, 1, info->name.c_str(), -1, SQLITE_TRANSIENT);
    while ((rc = sqlite3_step(ix.s)) == SQLITE_ROW) {
      const auto* n = reinterpret_cast<const char*>(sqlite3_column_text(ix.s, 0));
      if (!n) continue;
      const int p = info->position(ascii_lower(n));
      if (p < 0) continue;
      ColumnInfo& c = info->columns[static_cast<std::size_t>(p)];
      c.indexed = true;
      if (sqlite3_column_int(ix.s, 1) == 0 && sqlite3_column_int(ix.s, 2) > 1) c.leads_composite = true;
    }
    if (rc != SQLITE_DONE) return error_of(rc);
  }
  const TableInfo* out = info.get();
  tables_.emplace(lower_name, std::move(info));
  return out;
}

Result<std::unique_ptr<EngineStatement>> SqliteHandle::prepare(const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &s, &tail);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(s);
    DbError e = error_of(rc);
    // the engine's text was made from a batch that compiled: an unknown table means the schema
    // changed under it; anything else rejects the batch
    if (e.message.rfind("Invalid object name", 0) != 0) e.reach = ErrorReach::Batch;
    return e;
  }
  if (!s) return DbError::syntax("Incorrect syntax near the end of the statement.");
  auto statement = std::make_unique<SqliteStatement>(*this, s);
  // one statement written for one statement of the batch: nothing may follow it
  for (const char* p = tail; p && p < sql.data() + sql.size(); ++p)
    if (*p != ' ' && *p != '\n' && *p != '\r' && *p != '\t' && *p != ';')
      return DbError::compile("The engine's text for a statement held more than one statement.");
  return std::unique_ptr<EngineStatement>(std::move(statement));
}

std::optional<int64_t> SqliteHandle::last_identity() { return sqlite3_last_insert_rowid(db_); }

// ---- writers and shared reads

int SqliteHandle::busy_wait(void* handle, int count) {
  SqliteHandle& h = *static_cast<SqliteHandle*>(handle);
  const auto now = std::chrono::steady_clock::now();
  if (count == 0) h.busy_since_ = now;
  if (now - h.busy_since_ + h.turn_waited_ >= kBusyTimeout) return 0;
  // Another process's writer holds its lock for a fraction of a millisecond as a rule: look again
  // at once a few times, then a little later each time, never more than a millisecond apart.
  if (count < 8) std::this_thread::yield();
  else std::this_thread::sleep_for(std::chrono::microseconds(std::min(1000, 25 * (count - 7))));
  return 1;
}

int SqliteHandle::committed(void* handle, sqlite3* db, const char* name, int frames) {
  // The write is in the log and SQLite's write lock is free: the next writer may go while this one
  // copies the log into the file, as SQLite's own automatic checkpoint (every 1,000 pages) would.
  static_cast<SqliteHandle*>(handle)->give_writer_turn();
  if (frames >= 1000) sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return SQLITE_OK;
}

Status SqliteHandle::take_writer_turn() {
  turn_waited_ = {};
  if (!turn_ || holds_turn_) return Status::success();
  std::unique_lock<std::mutex> lock(turn_->m);
  if (turn_->held) {
    const auto start = std::chrono::steady_clock::now();
    if (!turn_->freed.wait_for(lock, kBusyTimeout, [&] { return !turn_->held; }))
      return DbError::statement("database is locked");
    turn_waited_ = std::chrono::steady_clock::now() - start;
  }
  turn_->held = true;
  holds_turn_ = true;
  return Status::success();
}

void SqliteHandle::give_writer_turn() {
  if (!holds_turn_) return;
  holds_turn_ = false;
  {
    std::lock_guard<std::mutex> lock(turn_->m);
    turn_->held = false;
  }
  turn_->freed.notify_one();
}

void SqliteHandle::after_statement() {
  turn_waited_ = {};
  // an autocommit write has ended with its statement; a transaction keeps the turn to its end
  if (holds_turn_ && sqlite3_get_autocommit(db_)) give_writer_turn();
}

bool SqliteHandle::shared_open() {
  if (shared_open_ && sqlite3_get_autocommit(db_)) shared_open_ = false;  // an error ended it
  return shared_open_;
}

Status SqliteHandle::close_shared() {
  if (!shared_open()) return Status::success();
  shared_open_ = false;
  Status done = run_kept(commit_stmt_, "COMMIT");
  if (!done && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return done;
}

void SqliteHandle::begin_shared_reads() { shared_reads_ = true; }

void SqliteHandle::end_shared_reads() {
  shared_reads_ = false;
  (void)close_shared();  // only reads ran in it: a failed end rolled it back, which loses nothing
}

Status SqliteHandle::before_first_step(sqlite3_stmt* s) {
  if (sqlite3_stmt_readonly(s)) {
    if (shared_reads_ && !shared_open() && sqlite3_get_autocommit(db_)) {
      BM_TRY(run_kept(begin_stmt_, "BEGIN"));
      shared_open_ = true;
    }
    return Status::success();
  }
  BM_TRY(close_shared());
  return take_writer_turn();
}

Status SqliteHandle::run_kept(sqlite3_stmt*& kept, const char* sql) {
  if (!kept) {
    const int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &kept, nullptr);
    if (rc != SQLITE_OK) return error_of(rc);
  }
  const int rc = sqlite3_step(kept);
  if (rc != SQLITE_DONE) {
    DbError e = error_of(rc);
    sqlite3_reset(kept);
    return e;
  }
  sqlite3_reset(kept);
  return Status::success();
}

Status SqliteHandle::run_simple(const char* sql) {
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return error_of(rc);
  return Status::success();
}

int SqliteHandle::transaction_depth() const {
  // the shared read transaction is none of the batch's
  return sqlite3_get_autocommit(db_) || shared_open_ ? 0 : std::max(transaction_depth_, 1);
}

Status SqliteHandle::begin() {
  BM_TRY(close_shared());
  if (sqlite3_get_autocommit(db_)) {
    transaction_depth_ = 0;
    BM_TRY(run_kept(begin_stmt_, "BEGIN"));
  }
  ++transaction_depth_;
  return Status::success();
}

Status SqliteHandle::commit() {
  if (transaction_depth() == 0)
    return DbError::no_open_transaction("COMMIT");
  if (--transaction_depth_ > 0) return Status::success();
  transaction_depth_ = 0;
  Status done = run_kept(commit_stmt_, "COMMIT");
  after_statement();
  return done;
}

Status SqliteHandle::rollback() {
  if (transaction_depth() == 0)
    return DbError::no_open_transaction("ROLLBACK");
  transaction_depth_ = 0;
  Status done = run_simple("ROLLBACK");
  after_statement();
  return done;
}

void SqliteHandle::end_transactions() {
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  transaction_depth_ = 0;
  shared_reads_ = false;
  shared_open_ = false;
  after_statement();
}

Status SqliteHandle::exec_raw(const std::string& sql) {
  char* err = nullptr;
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    return (rc & 0xff) == SQLITE_CONSTRAINT ? DbError::constraint(msg) : DbError::statement(msg);
  }
  schema_changed();
  return Status::success();
}

Result<std::optional<ProcedureText>> SqliteHandle::find_procedure(const std::string& name) {
  OwnStatement s;
  int rc = sqlite3_prepare_v2(db_, "SELECT name, parameters, body FROM sys_procedures WHERE name = ?1 COLLATE NOCASE",
                              -1, &s.s, nullptr);
  if (rc != SQLITE_OK) {
    // a database without the catalogue has no procedures
    if (std::string_view(sqlite3_errmsg(db_)).rfind("no such table", 0) == 0) return std::optional<ProcedureText>();
    return error_of(rc);
  }
  sqlite3_bind_text(s.s, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  rc = sqlite3_step(s.s);
  if (rc == SQLITE_DONE) return std::optional<ProcedureText>();
  if (rc != SQLITE_ROW) return error_of(rc);
  auto text = [&](int c) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s.s, c));
    return std::string(p ? p : "");
  };
  return std::optional<ProcedureText>(ProcedureText{text(0), text(1), text(2)});
}

Status SqliteHandle::store_procedure(const ProcedureText& p, bool replace) {
  const char* sql = replace ? "UPDATE sys_procedures SET parameters = ?2, body = ?3 WHERE name = ?1 COLLATE NOCASE"
                            : "INSERT INTO sys_procedures (name, parameters, body) VALUES (?1, ?2, ?3)";
  OwnStatement s;
  int rc = sqlite3_prepare_v2(db_, sql, -1, &s.s, nullptr);
  if (rc != SQLITE_OK) return error_of(rc);
  sqlite3_bind_text(s.s, 1, p.name.data(), static_cast<int>(p.name.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(s.s, 2, p.parameters.data(), static_cast<int>(p.parameters.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(s.s, 3, p.body.data(), static_cast<int>(p.body.size()), SQLITE_TRANSIENT);
  BM_TRY(before_first_step(s.s));
  rc = sqlite3_step(s.s);
  after_statement();
  if ((rc & 0xff) == SQLITE_CONSTRAINT)
    return DbError::statement("There is already an object named '" + p.name + "' in the database.");
  if (rc != SQLITE_DONE) return error_of(rc);
  if (replace && sqlite3_changes(db_) == 0)
    return DbError::statement("Cannot alter the procedure '" + p.name + "', because it does not exist.");
  return Status::success();
}

Status SqliteHandle::drop_procedure(const std::string& name) {
  OwnStatement s;
  int rc = sqlite3_prepare_v2(db_, "DELETE FROM sys_procedures WHERE name = ?1 COLLATE NOCASE", -1, &s.s, nullptr);
  if (rc != SQLITE_OK) return error_of(rc);
  sqlite3_bind_text(s.s, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  BM_TRY(before_first_step(s.s));
  rc = sqlite3_step(s.s);
  after_statement();
  if (rc != SQLITE_DONE) return error_of(rc);
  if (sqlite3_changes(db_) == 0)
    return DbError::statement("Cannot drop the procedure '" + name + "', because it does not exist or you do not have "
                              "permission.");
  return Status::success();
}

}  // namespace brenmoor254::db::detail
