#pragma once
// The type pass: resolves a statement's names against the schema and gives every expression SQL
// Server's type, writing SQL Server's rules into the tree once per node kind so that they hold
// wherever the node stands:
// - a comparison (=, <>, <, >, BETWEEN, IN, CASE value WHEN, against a subquery) of two texts is
//   marked as a text comparison (the collation's rules: letter case ignored, accents not, trailing
//   blanks never counted);
// - operands of different types meet in the type of higher precedence: the other side converts
//   (a text compared with a number becomes a number; a date text beside a datetime a datetime);
// - "+" of texts concatenates, of a datetime and a number adds days;
// - a value written into a column converts to the column's type (a text too long fails);
// - names: "Invalid column name", "Ambiguous column name", "The multi-part identifier ... could
//   not be bound" (also for a table used before it is joined) are errors of the whole batch; a
//   table that does not exist is an error of the statement when it runs ("Invalid object name").
#include <string>
#include <unordered_map>

#include "platform/db/db_result.h"
#include "platform/db/schema_info.h"
#include "platform/db/tsql_tree.h"

namespace brenmoor254::db::tsql {

// Types of the variables and parameters in scope: lower-case name without "@" -> declared type.
using VariableTypes = std::unordered_map<std::string, Type>;

class Binder {
 public:
  Binder(SchemaInfo& schema, const VariableTypes& variables) : schema_(schema), variables_(variables) {}

  // A statement the engine runs as one statement of its own: SELECT, INSERT, UPDATE, DELETE,
  // CREATE TABLE/INDEX/VIEW.
  Status bind(Statement& s);
  // A value evaluated on its own (SET, DECLARE, IF, RETURN, an EXEC argument), converted to
  // *target when one is given (as a variable's value: a long text is cut to the variable's length).
  Status bind_value(ExprPtr& e, const Type* target);

 private:
  struct Scope;
  Status query(Query& q, const Scope* outer);
  Status core(SelectCore& c, const Scope* outer, const Scope* ctes);
  Status source(TableSource& s, const Scope* outer, const Scope* ctes, Scope& from);
  Status expr(ExprPtr& e, const Scope* scope);
  Status column(ColumnExpr& c, const Scope* scope);
  Status function(FunctionExpr& f, const Scope* scope);
  Status binary(BinaryExpr& b, const Scope* scope);
  Status compare(ExprPtr& left, ExprPtr& right, const Scope* scope, bool& text);
  Status order_by(Query& q, const Scope* scope);
  Status insert(InsertStatement& s);
  Status update(UpdateStatement& s);
  Status remove(DeleteStatement& s);
  Status create_table(CreateTableStatement& s);

  SchemaInfo& schema_;
  const VariableTypes& variables_;
};

// The conversion of e to a type of higher precedence, when SQL Server makes one.
void coerce(ExprPtr& e, const Type& to);
// e as written into a column (or a variable, with mode Assign) of that type.
void coerce_store(ExprPtr& e, const Type& to, ConvertMode mode);

}  // namespace brenmoor254::db::tsql
