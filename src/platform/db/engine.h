#pragma once
// The small interface every database engine offers the batch interpreter: prepare a statement of
// its own SQL, bind parameters, step through its rows, the identity of the last insert,
// transactions, its schema for the type pass, its printer, and where its stored procedures are
// kept. The T-SQL batch semantics (statements, variables, IF, RETURN, SCOPE_IDENTITY, procedure
// calls, which errors end what) live above it in platform/db/batch_interpreter.h, the same for
// every engine.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/automation/variant.h"
#include "platform/db/db_result.h"
#include "platform/db/printer.h"
#include "platform/db/procedure_catalogue.h"
#include "platform/db/schema_info.h"

namespace brenmoor254::db {

struct Blob {
  std::string bytes;
  friend bool operator==(const Blob&, const Blob&) = default;
};

// A value bound to a parameter or held in a variable: NULL, an integer, a real, a text (UTF-8)
// or bytes.
using Value = std::variant<std::monostate, int64_t, double, std::string, Blob>;

// A value as the automation classes take it: an integer of 32 bits as a Long, a larger one as a
// Double, a text or bytes as a String, NULL as Null.
automation::Variant variant_of(const Value& v);

// One prepared statement of an engine; finalized when destroyed.
class EngineStatement {
 public:
  virtual ~EngineStatement() = default;
  // Binds parameter index (1-based); the value must stay as it is until the statement is reset.
  virtual Status bind(int index, const Value& value) = 0;
  // Runs to the next row: true when there is one, false when the statement is done.
  virtual Result<bool> step() = 0;
  virtual int column_count() const = 0;
  // The current row's value of column i, read as a value of the given type (a datetime column's
  // text as a Date, a bit as a Boolean).
  virtual automation::Variant column(int i, const Type& type) const = 0;
  virtual Value column_value(int i) const = 0;
  // Ready to run again, the bindings cleared.
  virtual void reset() = 0;
  // Rows the last run inserted, changed or deleted.
  virtual int64_t changes() const = 0;
  // True once the engine had to prepare it again because the schema changed under it.
  virtual bool reprepared() const = 0;
};

// Resets a statement however its run ends.
class StatementRun {
 public:
  explicit StatementRun(EngineStatement& s) : s_(s) {}
  ~StatementRun() { s_.reset(); }
  StatementRun(const StatementRun&) = delete;
  StatementRun& operator=(const StatementRun&) = delete;
  EngineStatement& operator*() const { return s_; }
  EngineStatement* operator->() const { return &s_; }

 private:
  EngineStatement& s_;
};

class Engine {
 public:
  virtual ~Engine() = default;
  virtual const Printer& printer() const = 0;
  virtual SchemaInfo& schema() = 0;
  // One statement of the engine's SQL; a text holding more than one statement is refused.
  virtual Result<std::unique_ptr<EngineStatement>> prepare(const std::string& sql) = 0;
  // The key the last insert into a table with an identity key was given.
  virtual std::optional<int64_t> last_identity() = 0;
  virtual Status begin() = 0;
  virtual Status commit() = 0;
  virtual Status rollback() = 0;
  virtual int transaction_depth() const = 0;
  // Stored procedures, by name without regard to letter case.
  virtual Result<std::optional<ProcedureText>> find_procedure(const std::string& name) = 0;
  virtual Status store_procedure(const ProcedureText& p, bool replace) = 0;
  virtual Status drop_procedure(const std::string& name) = 0;
  // A statement changed tables, views or indexes: what was known of the schema is dropped.
  virtual void schema_changed() = 0;
};

}  // namespace brenmoor254::db
