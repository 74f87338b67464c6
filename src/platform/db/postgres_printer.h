#pragma once
// The printer for PostgreSQL (through psqlODBC). SQL Server's rules it writes with PostgreSQL's own
// functions and the collation ci_as of schema/postgresql (ICU "und-u-ks-level2": letter case does
// not count, accents do):
// - a text comparison (=, <>, <, >, IN, BETWEEN, CASE value WHEN, NULLIF, comparisons with
//   subqueries) compares under ci_as with trailing blanks removed from every operand (ICU has no
//   strength that ignores them and nothing else), so such a comparison does not use an index on
//   the column; stored texts keep their blanks, as on SQL Server and the embedded engine;
// - LIKE runs on the deterministic ICU collation with ILIKE (PostgreSQL has no LIKE under a
//   nondeterministic collation); a literal pattern with [set]s becomes a regular expression;
// - a text too long for its column is refused by the column itself (SQLSTATE 22001);
// - parameters are ODBC markers, each cast to the SQL Server type of what it stands for, so that
//   the server never has to guess a type.
#include "platform/db/printer_common.h"

namespace brenmoor254::db {

class PostgresPrinter final : public WriterPrinter {
 public:
  Target target() const override { return Target::Postgres; }

 private:
  std::unique_ptr<SqlWriter> writer() const override;
};

// The collation schema/postgresql gives every text column.
inline constexpr std::string_view kPostgresCollation = "ci_as";

}  // namespace brenmoor254::db
