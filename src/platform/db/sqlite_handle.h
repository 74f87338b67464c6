#pragma once
// One open SQLite database of the embedded engine with its caches: the schema's column types, the
// translations of T-SQL texts with their prepared statements, and the procedures read from the
// catalogue. A handle is used by one thread at a time (the pool hands it out).
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/db/client.h"
#include "platform/db/tsql_translator.h"

struct sqlite3;
struct sqlite3_stmt;

namespace brenmoor254::db::detail {

using BoundValue = std::variant<std::monostate, int64_t, double, std::u16string>;
// Parameter values by lower-case name without "@".
using ParamValues = std::unordered_map<std::string, BoundValue>;

// SCOPE_IDENTITY() of the running batch or procedure and the connection's last identity.
struct Identities {
  std::optional<int64_t> scope;
  std::optional<int64_t>* last = nullptr;
};

struct BatchResult {
  std::unique_ptr<Rowset> rows;  // the first result set, or an empty rowset
  Variant return_value;          // Long after RETURN; Empty otherwise
};

class SqliteHandle : public SchemaInfo {
 public:
  // Opens the database file (creating it only when asked: a missing or empty file is no database);
  // fails with -2147467259.
  static std::unique_ptr<SqliteHandle> open(const std::string& path, bool create = false);
  ~SqliteHandle() override;
  SqliteHandle(const SqliteHandle&) = delete;
  SqliteHandle& operator=(const SqliteHandle&) = delete;

  sqlite3* db() const { return db_; }
  const std::string& path() const { return path_; }
  // False when the path names another file than the one this handle has open (a replaced or
  // deleted database), looked at no more than once a second.
  bool still_current();
  // Drops the caches that depend on the schema when another connection changed it: at once for a
  // connection of this process, within a second for one of another process.
  void check_schema();

  const TableInfo* table(const std::string& lower_name) override;

  BatchResult execute(const std::string& tsql, Identities ids);
  BatchResult call_procedure(std::u16string_view name, std::span<const Parameter> params, Identities ids);

  // Runs plain SQLite text (schema files); fails with -2147217900.
  void exec_raw(const std::string& sql);
  // Stores a procedure definition in the catalogue (CREATE or ALTER PROCEDURE text).
  void define_procedure(const std::string& source, bool replace);

 private:
  struct Prepared;
  struct ProcEntry;

  explicit SqliteHandle(sqlite3* db, std::string path);
  std::shared_ptr<Prepared> prepare_batch(const std::string& tsql, const ParamTypes* params);
  BatchResult run(Prepared& batch, const ParamValues* params, Identities ids);
  sqlite3_stmt* statement(Prepared& batch, std::size_t i);
  void invalidate();
  void drop_procedure(const std::string& source);

  sqlite3* db_;
  std::string path_;
  uint64_t dev_ = 0, ino_ = 0;
  std::chrono::steady_clock::time_point checked_;
  int64_t schema_version_ = -1;
  uint64_t generation_ = 0;
  std::chrono::steady_clock::time_point schema_checked_;
  sqlite3_stmt* schema_version_stmt_ = nullptr;
  sqlite3_stmt* proc_lookup_stmt_ = nullptr;
  bool names_loaded_ = false;
  std::unordered_map<std::string, std::string> table_names_;  // lower -> as stored
  std::unordered_map<std::string, std::unique_ptr<TableInfo>> tables_;
  std::unordered_map<std::string, std::shared_ptr<Prepared>> batches_;
  std::unordered_map<std::string, std::shared_ptr<ProcEntry>> procedures_;
};

// The automation error for an SQLite failure (constraint, statement, connection numbers).
[[noreturn]] void throw_sqlite_error(sqlite3* db, int rc);

}  // namespace brenmoor254::db::detail
