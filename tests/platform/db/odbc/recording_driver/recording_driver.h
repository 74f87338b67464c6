#pragma once
// A test-only ODBC driver (librecording_driver.so) that the unixODBC driver manager loads like any
// other: it answers as a SQL Server does (SQLGetInfo names "Microsoft SQL Server"), records every
// text and bound parameter that reaches it, and gives canned results. The tests register it in a
// temporary odbcinst.ini under the name "SQL Server" and reach this recorder through dlopen of
// the same file, which hands back the instance the driver manager loaded.
//
// Results of an execution are given out as a server gives them: one after the other through
// SQLMoreResults; the procedure's return value reaches its bound output parameter only once the
// last result has been passed (SQL_NO_DATA), as SQL Server sends it after the results.
//
// A connection to a server named "refuse" fails with 08001 and a message that repeats the
// connection string it was given, as a careless driver's message might.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace recording_driver {

struct Column {
  std::u16string name;
  int16_t sql_type = 0;  // SQL_INTEGER, SQL_WVARCHAR, SQL_NUMERIC, SQL_TYPE_TIMESTAMP, ...
};

// One result of a batch: a result set (columns and rows of texts, nullopt for NULL), or a count
// of rows changed (no columns), or a failure of that statement.
struct Result {
  std::vector<Column> columns;
  std::vector<std::vector<std::optional<std::u16string>>> rows;
  int64_t rows_affected = -1;
  std::u16string error_state;  // non-empty: the step that reaches this result fails with it
  std::u16string error_message;
  // Set: the result is entered, and fetching this row (0-based) fails with the error instead.
  std::optional<std::size_t> failing_row;
};

struct Answer {
  std::vector<Result> results;  // none: one result that changed one row
  std::optional<int32_t> return_value;
};

// A parameter as it was bound when the statement ran.
struct Parameter {
  uint16_t number = 0;
  int16_t io = 0;        // SQL_PARAM_INPUT, SQL_PARAM_OUTPUT, ...
  int16_t c_type = 0;    // SQL_C_SBIGINT, SQL_C_WCHAR, ...
  int16_t sql_type = 0;  // SQL_INTEGER, SQL_WVARCHAR, SQL_BIT, ...
  uint64_t size = 0;
  int16_t digits = 0;
  bool is_null = false;
  std::u16string value;  // the value as text (integers in decimal, timestamps as yyyy-mm-dd hh:mm:ss.fff)
};

struct Execution {
  // "SQLExecDirectW", "SQLExecute", "SQLPrepareW"; "SQLSetConnectAttr" (text "AUTOCOMMIT OFF" or
  // "AUTOCOMMIT ON") and "SQLEndTran" ("COMMIT" or "ROLLBACK") for transactions
  std::string function;
  std::u16string text;
  std::vector<Parameter> parameters;
  std::size_t results = 0;  // results the answer had
  std::size_t results_passed = 0;  // results the client stepped past with SQLMoreResults
  bool read_to_end = false;        // SQLMoreResults reached SQL_NO_DATA
};

struct Recorder {
  std::mutex lock;
  std::vector<std::u16string> connection_strings;  // as SQLDriverConnectW received them
  std::vector<Execution> executions;
  // The answer to a text: the first entry whose key the text contains; texts that match none get
  // the default answer.
  std::vector<std::pair<std::u16string, Answer>> answers;
  std::size_t open_connections = 0;

  void clear() {
    std::lock_guard g(lock);
    connection_strings.clear();
    executions.clear();
    answers.clear();
  }
  void answer(std::u16string key, Answer a) {
    std::lock_guard g(lock);
    answers.emplace_back(std::move(key), std::move(a));
  }
  std::vector<Execution> taken() {
    std::lock_guard g(lock);
    return executions;
  }
};

}  // namespace recording_driver

// The driver's one recorder (a C name, so dlsym finds it).
extern "C" recording_driver::Recorder* recording_driver_recorder();

