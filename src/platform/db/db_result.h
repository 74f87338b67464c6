#pragma once
// Errors inside the database layer are values: a DbError says what the engine would report (the
// automation error number and SQL Server's message) and how far it reaches in a batch. They turn
// into automation errors only at the client's boundary (platform/db/client.cpp and the connection).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/automation/error.h"

namespace brenmoor254::db {

// How much of a batch an error stops, as SQL Server does with XACT_ABORT off.
enum class ErrorReach : uint8_t {
  Batch,      // the batch is rejected before anything runs (syntax, unknown column or function)
  Abort,      // the statement fails and the batch ends there; the statements before stay done
  Statement,  // the statement fails and the batch goes on (constraint, truncation)
};

struct DbError {
  int32_t number = automation::errnum::DbStatement;
  std::string message;  // UTF-8, SQL Server's words
  ErrorReach reach = ErrorReach::Abort;

  static DbError syntax(std::string message) { return {automation::errnum::DbStatement, std::move(message), ErrorReach::Batch}; }
  static DbError compile(std::string message) { return {automation::errnum::DbStatement, std::move(message), ErrorReach::Batch}; }
  static DbError statement(std::string message) { return {automation::errnum::DbStatement, std::move(message), ErrorReach::Abort}; }
  static DbError constraint(std::string message) {
    return {automation::errnum::DbConstraint, std::move(message), ErrorReach::Statement};
  }
  static DbError truncation() {
    return {automation::errnum::DbTruncation, "String or binary data would be truncated.", ErrorReach::Statement};
  }
  static DbError connection(std::string message) {
    return {automation::errnum::DbConnection, std::move(message), ErrorReach::Abort};
  }
  // A COMMIT or ROLLBACK (`request`) with no transaction open.
  static DbError no_open_transaction(const std::string& request) {
    return {automation::errnum::DbStatement,
            "The " + request + " TRANSACTION request has no corresponding BEGIN TRANSACTION.", ErrorReach::Statement};
  }
};

// A value or the error that kept it from being made.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(DbError error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const noexcept { return v_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }
  T& value() & { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const T& value() const& { return std::get<0>(v_); }
  T* operator->() { return &std::get<0>(v_); }
  T& operator*() & { return std::get<0>(v_); }
  const DbError& error() const& { return std::get<1>(v_); }
  DbError&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, DbError> v_;
};

// Success or an error.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(DbError error) : error_(std::move(error)) {}
  static Status success() { return Status(); }

  bool ok() const noexcept { return !error_.has_value(); }
  explicit operator bool() const noexcept { return ok(); }
  const DbError& error() const& { return *error_; }
  DbError&& error() && { return std::move(*error_); }

 private:
  std::optional<DbError> error_;
};

// The automation error a DbError becomes at the client's boundary.
[[noreturn]] void throw_error(const DbError& error);

// Unwraps a result at the client's boundary.
template <class T>
T value_or_throw(Result<T> r) {
  if (!r) throw_error(r.error());
  return std::move(r).value();
}
inline void check_or_throw(const Status& s) {
  if (!s) throw_error(s.error());
}

}  // namespace brenmoor254::db

// Early return of a failed Status or Result inside a function that returns Status or Result.
#define BM_TRY(expr)                                   \
  do {                                                 \
    auto&& bm_try_result_ = (expr);                    \
    if (!bm_try_result_) return bm_try_result_.error(); \
  } while (0)
