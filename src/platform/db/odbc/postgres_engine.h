#pragma once
// The T-SQL engine's Engine on a PostgreSQL connection (psqlODBC): the batch interpreter runs the
// component's T-SQL over it, printed by the PostgreSQL printer, as it runs over the embedded
// SQLite file. The schema comes from PostgreSQL's catalogue with SQL Server's type names, the
// procedures from the table sys_procedures (the same catalogue as the embedded engine's), the key
// of an insert from the insert itself (RETURNING). Inside an explicit transaction every statement
// runs under a savepoint, so that a statement that fails ends only itself, as on SQL Server. One
// engine lives with each pooled connection (Handle::attachment).
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/batch_interpreter.h"
#include "platform/db/engine.h"
#include "platform/db/odbc/odbc_handle.h"
#include "platform/db/postgres_printer.h"

namespace brenmoor254::db::odbc {

class PostgresEngine final : public Engine, public SchemaInfo, public Handle::Attachment {
 public:
  explicit PostgresEngine(Handle& h);
  ~PostgresEngine() override;

  // The engine kept with this connection, made on first use.
  static PostgresEngine& of(Handle& h);

  Handle& handle() { return h_; }
  Interpreter& interpreter() { return interpreter_; }
  // Called before every batch: the tables a finished batch pointed to may go.
  void new_batch() { retired_.clear(); }
  // A procedure call runs in a transaction of its own; its statements need no savepoints, since
  // a failure rolls the whole call back.
  void set_call_transaction(bool on) { call_transaction_ = on; }

  // SchemaInfo
  Result<const TableInfo*> table(const std::string& lower_name) override;

  // Engine
  const Printer& printer() const override { return printer_; }
  SchemaInfo& schema() override { return *this; }
  Result<std::unique_ptr<EngineStatement>> prepare(const std::string& sql) override;
  std::optional<int64_t> last_identity() override { return last_key_; }
  Status begin() override;
  Status commit() override;
  Status rollback() override;
  int transaction_depth() const override;
  Result<std::optional<ProcedureText>> find_procedure(const std::string& name) override;
  Status store_procedure(const ProcedureText& p, bool replace) override;
  Status drop_procedure(const std::string& name) override;
  void schema_changed() override;

  // For the statements: the key an insert returned, and whether a statement needs a savepoint.
  void set_last_key(int64_t key) { last_key_ = key; }
  bool needs_savepoint() const { return h_.in_transaction() && !call_transaction_; }
  // A simple command of the connection's own (SAVEPOINT ...); false when it failed.
  bool command(const char16_t* sql);

 private:
  Result<std::unique_ptr<TableInfo>> load_table(const std::string& lower_name);

  Handle& h_;
  PostgresPrinter printer_;
  std::unordered_map<std::string, std::unique_ptr<TableInfo>> tables_;
  std::vector<std::unique_ptr<TableInfo>> retired_;
  std::optional<int64_t> last_key_;
  int depth_ = 0;
  bool call_transaction_ = false;
  Interpreter interpreter_;  // last: its prepared statements go first
};

// The DbError of a failed statement: the number its SQLSTATE maps to, SQL Server's words for the
// usual failures, and how far it reaches in a batch.
DbError postgres_error(const automation::Error& e, std::u16string_view sqlstate);

}  // namespace brenmoor254::db::odbc
