#pragma once
// One open ODBC connection (unixODBC) and its statements, in the shape of a small engine: prepare
// a statement, bind parameters, step through rows, read the last identity, begin, commit or roll
// back a transaction. Texts cross the driver as UTF-16 (SQLWCHAR is 2 bytes with unixODBC).
// Failures are automation errors: connecting always fails with -2147467259; a statement fails
// with the number its SQLSTATE maps to (error_number_for) and the driver's messages as the
// description. The password of the connection string is never part of a message.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/automation/error.h"
#include "platform/automation/variant.h"

namespace brenmoor254::db::odbc {

using automation::Variant;

// The server behind a connection, as the driver names its database product.
enum class Dialect { SqlServer, PostgreSQL, Other };

// 08 (connection) and PostgreSQL's 57P01-57P03 (the server ended the session) -> -2147467259,
// 23 (integrity) -> -2147217873, 22001 (right truncation) ->
// -2147217833, any other -> -2147217900.
int32_t error_number_for(std::u16string_view sqlstate);

// Whether the driver manager knows a driver of this name (any letter case, braces ignored).
bool driver_registered(std::u16string_view name);

// Where a statement stands after a call that may fail without ending a batch.
enum class Outcome { Done, NoData, Failed };

class Handle;

// A statement handle (freed with the object). Columns of the current row are read in order.
class Statement {
 public:
  Statement(Statement&&) noexcept;
  Statement& operator=(Statement&&) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binds parameter `index` (0-based) to a value: Null and Empty as NULL, Boolean as bit (0/1),
  // Byte/Integer/Long as int, Double as float, Date as datetime, String as Unicode text.
  void bind(std::size_t index, const Variant& value);
  // Binds parameter `index` as an integer output (the "?" of "{? = call name(...)}").
  void bind_return_value(std::size_t index);

  // Runs the prepared statement with the values bound (throws on failure).
  void execute();
  // Runs a text directly, every statement of a batch; does not throw: Failed leaves the error in
  // error(), and more_results() goes on with the batch's next statement.
  Outcome execute_direct(std::u16string_view sql);
  Outcome more_results();
  // Runs the prepared statement like execute_direct (does not throw).
  Outcome run_prepared();
  // Closes the current result and forgets the error, so the statement can run again.
  void reset();
  const std::optional<automation::Error>& error() const { return error_; }
  // The SQLSTATE of error() (empty when none).
  const std::u16string& state() const { return state_; }

  // The current result's columns (0 when the statement produced no rows).
  std::size_t column_count();
  std::u16string column_name(std::size_t i);
  // Steps to the next row of the current result; false after the last.
  bool fetch();
  // Column i of the current row: integers as Long (Double beyond 32 bits), exact numerics with a
  // scale and floats as Double, texts as String, date and time types as Date, NULL as Null.
  Variant value(std::size_t i);
  // The integer output bound by bind_return_value, after the results have been read.
  Variant return_value() const;
  // Rows changed by the last INSERT, UPDATE or DELETE (-1 when unknown).
  int64_t rows_affected();

 private:
  friend class Handle;
  Statement(Handle& owner, void* stmt);
  struct Bound;
  void check(int16_t rc, const char* what);
  Outcome outcome(int16_t rc);
  void describe();

  Handle* owner_ = nullptr;
  void* stmt_ = nullptr;
  std::vector<std::unique_ptr<Bound>> bound_;
  std::optional<automation::Error> error_;
  std::u16string state_;
  std::optional<std::size_t> return_index_;
  struct Column {
    std::u16string name;
    int16_t type = 0;
    int16_t scale = 0;
  };
  std::vector<Column> columns_;
  bool described_ = false;
};

class Handle {
 public:
  // Connects with a connection string the driver understands (see odbc_connection_string.h).
  // `secret` (the password) is removed from every message this handle reports. The login waits
  // at most login_timeout_seconds. Fails with -2147467259 and the driver's messages.
  static std::unique_ptr<Handle> connect(std::u16string_view driver_string, int login_timeout_seconds,
                                         std::u16string secret);
  ~Handle();
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  Dialect dialect() const { return dialect_; }
  // What a layer above the driver keeps with this connection (the T-SQL engine that PostgreSQL
  // connections run through, with its translations and prepared statements); destroyed before
  // the connection closes.
  struct Attachment {
    virtual ~Attachment() = default;
  };
  std::unique_ptr<Attachment>& attachment() { return attachment_; }
  // A new statement handle; prepare() also sends the text to the driver for preparation.
  Statement statement();
  Statement prepare(std::u16string_view sql);
  // The statement prepared for this text on this connection, prepared on first use and kept
  // (PostgreSQL keeps its plan); a full cache is emptied. forget() drops one that failed.
  Statement& cached(std::u16string_view sql);
  void forget(std::u16string_view sql);

  // The identity value of this connection's last insert (@@IDENTITY, lastval()); Null when none.
  Variant last_identity();

  // Explicit transactions: begin turns autocommit off until commit or rollback.
  void begin();
  void commit();
  void rollback();
  bool in_transaction() const { return in_transaction_; }

  // A cheap test that the connection still works (the driver's dead-connection attribute; no
  // round trip). False also after a statement failed with a connection SQLSTATE (08...).
  bool alive();
  void mark_broken() { broken_ = true; }

  // The diagnostics of a handle as an automation error: the number of the first record's SQLSTATE
  // (or `number` when given), the messages of every record, the password removed.
  // The first record's SQLSTATE goes to *state when asked for.
  automation::Error diagnostics(int16_t handle_type, void* handle, std::optional<int32_t> number = std::nullopt,
                                std::u16string* state = nullptr);

 private:
  Handle(void* dbc, std::u16string secret);
  void end_transaction(bool commit);

  static constexpr std::size_t kMaxCached = 64;
  void* dbc_ = nullptr;
  std::unique_ptr<Attachment> attachment_;
  std::unordered_map<std::u16string, std::unique_ptr<Statement>> cache_;
  std::u16string secret_;
  Dialect dialect_ = Dialect::Other;
  bool in_transaction_ = false;
  bool broken_ = false;
};

}  // namespace brenmoor254::db::odbc
