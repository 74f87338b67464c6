#pragma once
// Logical connections on ODBC data sources, with a per-thread pool of open handles keyed by
// connection string: a handle is reused after a cheap health check, a handle whose connection
// failed is dropped, a transaction left open is rolled back when the handle goes back.
//
// What the server receives: on SQL Server the component's T-SQL as written, prepared and run
// (every statement of a batch runs, the first result set is the result); a stored procedure as
// "{? = call name(?, ...)}" with the parameters in the order given and the return value bound as
// the first marker. On PostgreSQL the T-SQL engine runs batches and procedures (the catalogue's,
// each call in one transaction) and sends what the PostgreSQL printer writes
// (platform/db/odbc/postgres_engine.h).
#include <memory>
#include <string_view>

#include "platform/db/client.h"
#include "platform/db/odbc/odbc_handle.h"

namespace brenmoor254::db::odbc {

// A handle borrowed from this thread's pool, given back when the lease ends.
class Lease {
 public:
  explicit Lease(std::u16string_view connection_string);
  ~Lease();
  Lease(Lease&&) noexcept = default;
  Lease& operator=(Lease&&) noexcept = default;
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  Handle& operator*() const { return *handle_; }
  Handle* operator->() const { return handle_.get(); }
  void release();

 private:
  std::u16string key_;
  std::unique_ptr<Handle> handle_;
};

// Opens a logical connection; fails with -2147467259 and the driver's message (an unregistered
// driver with the driver manager's "Data source name not found" message).
std::unique_ptr<Connection> open(std::u16string_view connection_string);

// Drops this thread's idle handles.
void release_pool();

// Reads every result of a batch that has run: the first result set is returned, the others are
// read past; the batch's first failure (a statement's, or a row's of the first result set) is
// thrown once every result has been read.
std::unique_ptr<Rowset> read_batch(Statement& st, Outcome first);

}  // namespace brenmoor254::db::odbc
