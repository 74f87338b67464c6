#pragma once
// T-SQL batches and stored procedure calls run over any Engine, with SQL Server's batch semantics:
// - a batch is parsed whole: a syntax error rejects it before anything runs, and so does an error
//   of the type pass (an unknown column, function or variable);
// - statements run in order; a constraint violation, a truncation or a division by zero ends its
//   statement only, a conversion error or an unknown table ends the batch there (the statements
//   before it stay done); the batch then reports the first error;
// - DECLARE, SET, IF ... ELSE, BEGIN ... END, RETURN, EXEC, BEGIN TRAN/COMMIT/ROLLBACK, SCOPE_IDENTITY()
//   of the batch or procedure, @@IDENTITY of the connection, @@ROWCOUNT, @@TRANCOUNT;
// - CREATE/ALTER/DROP PROCEDURE keep procedures where the engine keeps them; a call binds its
//   parameters by name, converted to their declared types, left-out ones taking their defaults.
// Translations are cached by the shape of a batch (its tokens with the literal values left out),
// so a batch that differs from an earlier one only in its literals is neither parsed nor prepared
// again: its literals are bound. The same text again is not even tokenized.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/client.h"
#include "platform/db/engine.h"

namespace brenmoor254::db {

// SCOPE_IDENTITY() of the running batch or procedure and the connection's last identity.
struct Identities {
  std::optional<int64_t> scope;
  std::optional<int64_t>* last = nullptr;
};

struct BatchResult {
  std::unique_ptr<Rowset> rows;  // the first result set, or an empty rowset
  automation::Variant return_value;  // Long after RETURN; Empty otherwise
};

class Interpreter {
 public:
  explicit Interpreter(Engine& engine);
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  Result<BatchResult> execute(std::string_view tsql, Identities ids);
  // The same for a text as the client receives it: a text seen before is not even converted.
  Result<BatchResult> execute(std::u16string_view tsql, Identities ids);
  Result<BatchResult> call_procedure(std::u16string_view name, std::span<const Parameter> params, Identities ids);
  // The engine's statements a batch is written as, each prepared and none run.
  Result<std::vector<std::string>> translate(std::string_view tsql);
  // Drops every translation and prepared statement (the schema changed).
  void clear();

  struct CompiledBatch;
  struct Literals;

 private:
  struct Argument;
  struct Run;
  class Cache;

  // remember: keep the text itself too, so that it is found again without tokenizing it
  Result<std::shared_ptr<CompiledBatch>> batch_for(std::string_view tsql, std::shared_ptr<const Literals>& literals,
                                                   bool remember);
  Result<std::shared_ptr<CompiledBatch>> procedure(const std::string& name, std::vector<ProcedureParam>& params,
                                                   std::shared_ptr<const Literals>& literals);
  Result<BatchResult> call(const std::string& name, std::vector<Argument>& args, Identities ids, int depth);
  Result<BatchResult> run(CompiledBatch& batch, const Literals& literals,
                          std::vector<std::pair<std::string, Value>> variables, Identities ids, int depth);

  Engine& engine_;
  std::unique_ptr<Cache> cache_;
};

}  // namespace brenmoor254::db
