#pragma once
// A printer writes a bound statement tree in one target's SQL: the only place that writes that
// target's text. Literal values of the T-SQL are not written into the text but left as numbered
// parameters (slots), so that a statement differing only in its literals reuses the translation
// and the prepared statement; variables, SCOPE_IDENTITY() and @@ variables are slots too.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/db_result.h"
#include "platform/db/tsql_functions.h"
#include "platform/db/tsql_tree.h"

namespace brenmoor254::db {

// What a numbered parameter of a printed statement is bound to when it runs.
struct Slot {
  enum class Kind : uint8_t { Literal, Variable, ScopeIdentity, Identity, RowCount, TranCount, Error };
  // A value made from the slot's value when it is bound: the bounds of the range of an index that
  // orders texts without regard to ASCII case holding every text equal to it (text_rules.h).
  enum class Derived : uint8_t { None, LowBound, HighBound };
  Kind kind = Kind::Literal;
  int literal = -1;      // Literal: the literal token's ordinal in the batch
  std::string variable;  // Variable: lower case, without "@"
  Derived derived = Derived::None;
};

struct PrintedStatement {
  std::string sql;
  std::vector<Slot> slots;           // ?1, ?2, ... in order
  std::vector<int> inline_literals;  // ordinals of the literals written into the text itself
};

class Printer {
 public:
  virtual ~Printer() = default;
  virtual Target target() const = 0;
  // A statement the engine runs as one: SELECT, INSERT, UPDATE, DELETE, CREATE, DROP, PRAGMA.
  virtual Result<PrintedStatement> statement(const tsql::Statement& s) const = 0;
  // A query of one value: SET @x = value, DECLARE's value, RETURN value, an EXEC argument.
  virtual Result<PrintedStatement> value(const tsql::Expr& e) const = 0;
  // A query of whether a condition holds (1) or not (0): IF condition.
  virtual Result<PrintedStatement> condition(const tsql::Expr& e) const = 0;
};

}  // namespace brenmoor254::db
