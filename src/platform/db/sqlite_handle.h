#pragma once
// One open SQLite database of the embedded engine: the Engine the batch interpreter runs T-SQL on,
// with its caches (the schema's column types, the interpreter's translations with their prepared
// statements). Stored procedures are rows of the table sys_procedures. A handle is used by one
// thread at a time (the pool hands it out).
//
// Writers: the handles of this process on one file (known by its device and inode) take turns
// through one lock of the process, held from a transaction's first write until it is committed
// (the copy of the log into the file that may follow runs without it), so that
// threads queue for it instead of polling SQLite's lock; other processes share the file through
// SQLite's own locking, and a write waits for them with short retries. However long a write waits
// in all, for this process's writers and for another process's, it fails with "database is
// locked" after five seconds.
//
// Shared reads: between begin_shared_reads() and end_shared_reads() the statements that only read
// run in one read transaction (one snapshot, the file's locks taken once rather than per
// statement). A statement that writes, or a transaction of a batch's own, ends it first, so a write
// is never held back and the reads after it see it.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/batch_interpreter.h"
#include "platform/db/engine.h"
#include "platform/db/sqlite_functions.h"
#include "platform/db/sqlite_printer.h"

struct sqlite3;
struct sqlite3_stmt;

namespace brenmoor254::db::detail {

struct WriterTurn;  // the process's writer lock of one database file

class SqliteHandle final : public Engine, public SchemaInfo {
 public:
  // Opens the database file (creating it only when asked: a missing or empty file is no database);
  // fails with -2147467259.
  static Result<std::unique_ptr<SqliteHandle>> open(const std::string& path, bool create = false);
  ~SqliteHandle() override;
  SqliteHandle(const SqliteHandle&) = delete;
  SqliteHandle& operator=(const SqliteHandle&) = delete;

  sqlite3* db() const { return db_; }
  const std::string& path() const { return path_; }
  Interpreter& interpreter() { return interpreter_; }
  // False when the path names another file than the one this handle has open (a replaced or
  // deleted database), looked at no more than once a second.
  bool still_current();
  // Drops the caches that depend on the schema when another connection changed it: at once for a
  // connection of this process, within a second for one of another process (and at once when a
  // statement names a table not known before). Called before every batch.
  Status check_schema(bool new_batch = true);
  // Runs plain SQLite text (the schema files).
  Status exec_raw(const std::string& sql);
  // Ends the transactions a logical connection left open.
  void end_transactions();
  // The shared read transaction, from the next read to end_shared_reads() (see above).
  void begin_shared_reads();
  void end_shared_reads();
  // Called by a statement before its first step: starts the shared read transaction for a read,
  // ends it and takes the file's writer turn for a write.
  Status before_first_step(sqlite3_stmt* s);
  // Called when a statement is done or reset: gives the writer turn back once no transaction holds it.
  void after_statement();

  // SchemaInfo
  Result<const TableInfo*> table(const std::string& lower_name) override;

  // Engine
  const Printer& printer() const override { return printer_; }
  SchemaInfo& schema() override { return *this; }
  Result<std::unique_ptr<EngineStatement>> prepare(const std::string& sql) override;
  std::optional<int64_t> last_identity() override;
  Status begin() override;
  Status commit() override;
  Status rollback() override;
  int transaction_depth() const override;
  Result<std::optional<ProcedureText>> find_procedure(const std::string& name) override;
  Status store_procedure(const ProcedureText& p, bool replace) override;
  Status drop_procedure(const std::string& name) override;
  void schema_changed() override;

  // The DbError of a failed SQLite call on this connection.
  DbError error_of(int rc);

 private:
  SqliteHandle(sqlite3* db, std::string path);
  Result<const TableInfo*> find_table(const std::string& lower_name);
  Status run_simple(const char* sql);
  // Runs one of the handle's own transaction statements, prepared once.
  Status run_kept(sqlite3_stmt*& kept, const char* sql);
  bool shared_open();
  Status close_shared();
  Status take_writer_turn();
  void give_writer_turn();
  static int busy_wait(void* handle, int count);
  static int committed(void* handle, sqlite3* db, const char* name, int frames);

  sqlite3* db_;
  std::string path_;
  FunctionError function_error_;
  SqlitePrinter printer_;
  uint64_t dev_ = 0, ino_ = 0;
  std::chrono::steady_clock::time_point checked_;
  int64_t schema_version_ = -1;
  uint64_t generation_ = 0;
  std::chrono::steady_clock::time_point schema_checked_;
  sqlite3_stmt* schema_version_stmt_ = nullptr;
  int transaction_depth_ = 0;
  sqlite3_stmt* begin_stmt_ = nullptr;
  sqlite3_stmt* commit_stmt_ = nullptr;
  bool shared_reads_ = false;  // asked for
  bool shared_open_ = false;   // the shared read transaction is open
  std::shared_ptr<WriterTurn> turn_;
  bool holds_turn_ = false;
  // how long the current write has waited for the writer turn, and since when SQLite reports busy
  std::chrono::steady_clock::duration turn_waited_{};
  std::chrono::steady_clock::time_point busy_since_;
  bool names_loaded_ = false;
  std::unordered_map<std::string, std::string> table_names_;  // lower -> as stored
  std::unordered_map<std::string, std::unique_ptr<TableInfo>> tables_;
  // tables a statement still running may point to, kept until the next batch begins
  std::vector<std::unique_ptr<TableInfo>> retired_;
  Interpreter interpreter_;
};

}  // namespace brenmoor254::db::detail
