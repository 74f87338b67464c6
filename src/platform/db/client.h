#pragma once
// The database client: what the classes need of a database, whatever engine is behind it.
// Connections come from ODBC-style connection strings; "Driver=SQLite;Database=PATH" (driver SQLite
// or SQLite3, any case) opens the embedded engine, which speaks the T-SQL the component builds.
// Every other driver, a DSN or an OLE DB provider string goes to ODBC (platform/db/odbc).
// The embedded engine runs the component's T-SQL through the T-SQL engine (platform/db/
// batch_interpreter.h over tsql_parser.h, tsql_binder.h and sqlite_printer.h) with SQL Server's
// rules for the default collation SQL_Latin1_General_CP1_CI_AS: texts compare, sort and group
// without regard to letter case but with regard to accents, trailing blanks never count, LIKE and
// UPPER/LOWER fold non-ASCII letters; a text too long for its varchar(n) column fails its statement;
// a constraint violation or a truncation ends its statement and the batch goes on, a conversion
// error or an unknown table ends the batch there, a syntax error or an unknown column rejects the
// whole batch; datetimes in steps of 1/300 s; date functions and CONVERT styles; DECLARE/SET/IF/
// RETURN/EXEC, BEGIN TRAN/COMMIT/ROLLBACK, SCOPE_IDENTITY(), @@IDENTITY, @@ROWCOUNT; procedures live
// in the table sys_procedures. True and False are column names, as on SQL Server, so using them as
// values fails with "Invalid column name 'False'.". SELECT @x = ... is refused (SET @x = (SELECT ...)).
// Every failure is an automation::Error with the numbers of platform/automation/error.h:
//   -2147467259 connection could not be opened, -2147217900 statement rejected (syntax, unknown
//   name, conversion), -2147217873 integrity constraint, -2147217833 a text too long for its
//   column, 3021 no current record, 3265 no such column.
// The embedded engine opens only a database file init-db made: a missing, empty or damaged file
// fails with -2147467259 naming the file and is left as it was. A file the process may only read is
// read; a write to it fails with -2147217900 ("... because the database is read-only."), as does
// a write that waits more than five seconds for another connection's lock ("database is locked").
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/variant.h"

namespace brenmoor254::db {

using automation::Variant;

// The result of a statement: the first result set of the batch, read forward.
// Column values arrive as Variants: integers as Long (Double beyond 32 bits), reals as Double,
// texts as String, NULL as Null; columns declared datetime as Date.
class Rowset {
 public:
  virtual ~Rowset() = default;
  virtual bool eof() const = 0;
  virtual void move_next() = 0;  // 3021 past the end
  virtual std::size_t column_count() const = 0;
  virtual std::u16string column_name(std::size_t i) const = 0;
  // The current row's value; 3021 at the end, 3265 for an unknown column.
  virtual Variant value(std::size_t i) const = 0;
  virtual Variant value(std::u16string_view name) const = 0;
  // Number of rows of a static result (every result of this client is static); -1 if unknown.
  virtual int64_t record_count() const = 0;
};

// Typed input parameters of a stored procedure call.
struct Parameter {
  enum class Kind { Integer, Text, Boolean, ReturnValue };
  std::u16string name;  // without the "@"
  Kind kind = Kind::Integer;
  Variant value;
};

struct ProcedureResult {
  std::unique_ptr<Rowset> rows;  // the first result set (empty rowset when none)
  Variant return_value;          // Long; Empty when the procedure returned none
};

class Connection {
 public:
  virtual ~Connection() = default;
  // Runs a statement or a batch; every statement of a batch runs; the first result set is returned.
  virtual std::unique_ptr<Rowset> execute(std::u16string_view sql) = 0;
  // Calls a stored procedure by name with the parameters in the order given.
  virtual ProcedureResult call_procedure(std::u16string_view name, std::span<const Parameter> params) = 0;
  // The identity value of this connection's last insert (SCOPE_IDENTITY()); Null when none.
  virtual Variant last_identity() const = 0;
  virtual void close() = 0;
  // From here to end_reads() or close(), the statements that only read may share one read
  // transaction, one snapshot of the database: for a caller making many small reads in a row. A
  // statement that writes, or a transaction of a batch's own, ends it first. Engines without the
  // notion ignore it.
  virtual void begin_reads() {}
  virtual void end_reads() {}
};

// Opens a connection. The embedded engine hands out handles from a per-thread pool keyed by
// connection string, so opening per statement is cheap. Fails with -2147467259.
std::unique_ptr<Connection> open(std::u16string_view connection_string);

// Writes a new embedded database at path: every table and procedure; the sample data too when
// asked. Fails when the file exists unless overwrite is true.
void create_database(const std::string& path, bool with_sample_data, bool overwrite = false);

// Drops this thread's pooled handles (tests that delete database files call it).
void release_thread_pool();

}  // namespace brenmoor254::db
