#include "platform/db/sqlite_connection.h"

#include <sqlite3.h>

#include <unordered_map>
#include <vector>

#include "platform/automation/error.h"
#include "platform/db/sqlite_handle.h"
#include "platform/text/text.h"

namespace brenmoor254::db::detail {

using automation::Error;

namespace {

constexpr std::size_t kMaxIdlePerFile = 8;

// Set once the thread's pool is destroyed; a connection released after that closes its handle.
thread_local bool pool_gone = false;

struct Pool {
  using Handles = std::vector<std::unique_ptr<SqliteHandle>>;
  std::unordered_map<std::string, Handles> idle;
  // the file of the last lookup: pages open one file again and again
  const std::string* last_path = nullptr;
  Handles* last = nullptr;
  ~Pool() {
    pool_gone = true;
    idle.clear();
  }
  Handles& of(const std::string& path) {
    if (last && *last_path == path) return *last;
    auto it = idle.try_emplace(path).first;
    last_path = &it->first;
    last = &it->second;
    return it->second;
  }
  void forget() { last_path = nullptr, last = nullptr; }
};

Pool& pool() {
  thread_local Pool p;
  return p;
}

std::unique_ptr<SqliteHandle> borrow(const std::string& path) {
  auto& idle = pool().of(path);
  while (!idle.empty()) {
    std::unique_ptr<SqliteHandle> h = std::move(idle.back());
    idle.pop_back();
    if (h->still_current()) return h;
  }
  return value_or_throw(SqliteHandle::open(path));
}

void give_back(std::unique_ptr<SqliteHandle> h) {
  if (!h || pool_gone) return;
  // a transaction the logical connection left open ends with it, as a closed connection's does on
  // SQL Server: kept open in the pool, it would hold the write lock and swallow the next
  // connection's statements
  h->end_transactions();
  if (!sqlite3_get_autocommit(h->db())) return;
  auto& idle = pool().of(h->path());
  if (idle.size() < kMaxIdlePerFile) idle.push_back(std::move(h));
}

}  // namespace

void release_pool(const std::string* path) {
  if (pool_gone) return;
  pool().forget();
  if (path) pool().idle.erase(*path);
  else pool().idle.clear();
}

SqliteConnection::SqliteConnection(const std::string& path) : handle_(borrow(path)) {}

SqliteConnection::~SqliteConnection() { close(); }

SqliteHandle& SqliteConnection::handle() {
  if (!handle_) throw Error(3704, u"Operation is not allowed when the object is closed.");
  return *handle_;
}

// The client's boundary: the engine's errors become automation errors here.
std::unique_ptr<Rowset> SqliteConnection::execute(std::u16string_view sql) {
  SqliteHandle& h = handle();
  check_or_throw(h.check_schema());
  return value_or_throw(h.interpreter().execute(sql, Identities{std::nullopt, &last_identity_})).rows;
}

ProcedureResult SqliteConnection::call_procedure(std::u16string_view name, std::span<const Parameter> params) {
  SqliteHandle& h = handle();
  check_or_throw(h.check_schema());
  BatchResult r = value_or_throw(h.interpreter().call_procedure(name, params, Identities{std::nullopt, &last_identity_}));
  return ProcedureResult{std::move(r.rows), std::move(r.return_value)};
}

Variant SqliteConnection::last_identity() const {
  if (!last_identity_) return Variant::null();
  const int64_t v = *last_identity_;
  if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int32_t>(v));
  return Variant(static_cast<double>(v));
}

void SqliteConnection::close() { give_back(std::move(handle_)); }

void SqliteConnection::begin_reads() { handle().begin_shared_reads(); }

void SqliteConnection::end_reads() {
  if (handle_) handle_->end_shared_reads();
}

}  // namespace brenmoor254::db::detail
