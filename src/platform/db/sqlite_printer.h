#pragma once
// The printer for the embedded SQLite engine. SQL Server's rules it writes with functions and a
// collation registered on every connection (platform/db/sqlite_functions.h), never stored in the
// schema: text comparisons, sorting, grouping and DISTINCT use the collation bm_ci; LIKE is
// bm_like; conversions, date functions and texts stored into columns are bm_* functions. Tables,
// indexes and views it creates use SQLite's own types and collations only, so the sqlite3 shell
// reads and writes them.
#include "platform/db/printer_common.h"

namespace brenmoor254::db {

class SqlitePrinter final : public WriterPrinter {
 public:
  Target target() const override { return Target::Sqlite; }

 private:
  std::unique_ptr<SqlWriter> writer() const override;
};

}  // namespace brenmoor254::db
