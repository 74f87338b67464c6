#include "platform/db/odbc/odbc_connection.h"

#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/automation/error.h"
#include "platform/db/connection_string.h"
#include "platform/db/odbc/odbc_connection_string.h"
#include "platform/db/odbc/postgres_engine.h"
#include "platform/db/static_rowset.h"
#include "platform/text/text.h"

namespace brenmoor254::db::odbc {

using automation::Error;
namespace errnum = automation::errnum;

namespace {

constexpr std::size_t kMaxIdlePerString = 8;
// A batch is read to its end; a driver that never says so is stopped after this many results.
constexpr int kMaxResults = 1'000'000;

thread_local bool pool_gone = false;

struct Entry {
  DriverTarget target;
  std::vector<std::unique_ptr<Handle>> idle;
};

struct Pool {
  std::unordered_map<std::u16string, Entry> entries;
  ~Pool() {
    pool_gone = true;
    entries.clear();
  }
};

Pool& pool() {
  thread_local Pool p;
  return p;
}

[[noreturn]] void throw_unknown_driver(std::u16string_view connection_string, const std::u16string& driver) {
  const std::u16string message =
      u"[Microsoft][ODBC Driver Manager] Data source name not found and no default driver specified";
  throw Error(errnum::DbConnection,
              connection_string.empty() ? message : message + u": " + (driver.empty() ? u"(no driver)" : driver));
}

// The target of a connection string, checked before the driver manager sees it: a driver it
// does not know (or none named and no data source either) fails with its usual message.
DriverTarget checked_target(std::u16string_view connection_string) {
  DriverTarget t = driver_target(connection_string);
  const ConnectionString given = ConnectionString::parse(t.connection_string);
  if (t.driver.empty()) {
    if (!given.get(u"DSN") && !given.get(u"FILEDSN")) throw_unknown_driver(connection_string, t.driver);
    return t;
  }
  if (t.driver.find(u'/') == std::u16string::npos && !driver_registered(t.driver))
    throw_unknown_driver(connection_string, t.driver);
  return t;
}

std::unique_ptr<Handle> borrow(const std::u16string& key) {
  Pool& p = pool();
  auto it = p.entries.find(key);
  if (it == p.entries.end()) it = p.entries.emplace(key, Entry{checked_target(key), {}}).first;
  Entry& e = it->second;
  while (!e.idle.empty()) {
    std::unique_ptr<Handle> h = std::move(e.idle.back());
    e.idle.pop_back();
    if (h->alive()) return h;
  }
  // psqlODBC sets the process's locale while it connects (setlocale, which no two threads may call
  // at once): one connection is made at a time; a handle, once made, is pooled
  static std::mutex connecting;
  std::lock_guard lock(connecting);
  return Handle::connect(e.target.connection_string, e.target.login_timeout_seconds, e.target.password);
}

void give_back(const std::u16string& key, std::unique_ptr<Handle> h) {
  if (!h || pool_gone) return;
  if (h->in_transaction()) {
    // a transaction left open ends with its logical connection, as a closed connection's does
    try {
      h->rollback();
    } catch (const Error&) {
      return;
    }
  }
  if (!h->alive()) return;
  auto it = pool().entries.find(key);
  if (it == pool().entries.end() || it->second.idle.size() >= kMaxIdlePerString) return;
  it->second.idle.push_back(std::move(h));
}

// Procedure names go into the call text: only a (possibly bracketed, dotted) identifier may.
bool is_procedure_name(std::u16string_view name) {
  if (name.empty() || name.size() > 386) return false;
  for (char16_t c : name)
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
          c == u'.' || c == u'[' || c == u']' || c == u'#' || c == u'@' || c == u'$'))
      return false;
  return true;
}

Variant parameter_value(const Parameter& p) {
  if (p.value.is_null() || p.value.is_empty() || p.value.is_missing()) return Variant::null();
  switch (p.kind) {
    case Parameter::Kind::Integer: return Variant(automation::to_long(p.value));
    case Parameter::Kind::Text: return Variant(automation::to_string(p.value));
    case Parameter::Kind::Boolean: return Variant(automation::to_bool(p.value));
    case Parameter::Kind::ReturnValue: break;
  }
  return Variant::null();
}

class OdbcConnection : public Connection {
 public:
  explicit OdbcConnection(std::u16string_view connection_string) : lease_(connection_string) {}

  std::unique_ptr<Rowset> execute(std::u16string_view sql) override {
    Handle& h = handle();
    // PostgreSQL runs the component's T-SQL through the T-SQL engine and its PostgreSQL printer
    if (h.dialect() == Dialect::PostgreSQL) {
      PostgresEngine& e = PostgresEngine::of(h);
      e.new_batch();
      return value_or_throw(e.interpreter().execute(sql, Identities{std::nullopt, &last_identity_})).rows;
    }
    // SQL Server's batches are prepared, then run: when the batch's first statement fails, the
    // driver manager passes SQLMoreResults on to the driver only from the prepared state (after a
    // failed SQLExecDirect it answers "no more results" itself), and the rest must still run
    if (h.dialect() == Dialect::SqlServer) {
      Statement st = h.prepare(sql);
      return read_batch(st, st.run_prepared());
    }
    Statement st = h.statement();
    return read_batch(st, st.execute_direct(sql));
  }

  ProcedureResult call_procedure(std::u16string_view name, std::span<const Parameter> params) override {
    Handle& h = handle();
    const std::u16string procedure = text::trim(name);
    if (!is_procedure_name(procedure))
      throw Error(errnum::DbStatement, u"Could not find stored procedure '" + procedure + u"'.");
    if (h.dialect() == Dialect::PostgreSQL) return call_postgres(h, procedure, params);
    std::u16string call = u"{? = call " + procedure + u"(";
    std::vector<Variant> values;
    for (const Parameter& p : params)
      if (p.kind != Parameter::Kind::ReturnValue) values.push_back(parameter_value(p));
    for (std::size_t i = 0; i < values.size(); ++i) call += i ? u", ?" : u"?";
    call += u")}";
    // prepared, as a batch is (a failure of the procedure's first statement ends no reading)
    const bool prepared = h.dialect() == Dialect::SqlServer;
    Statement st = prepared ? h.prepare(call) : h.statement();
    st.bind_return_value(0);
    for (std::size_t i = 0; i < values.size(); ++i) st.bind(i + 1, values[i]);
    ProcedureResult r;
    r.rows = read_batch(st, prepared ? st.run_prepared() : st.execute_direct(call));
    r.return_value = st.return_value();
    return r;
  }

  Variant last_identity() const override {
    if (lease_->dialect() != Dialect::PostgreSQL) return lease_->last_identity();
    if (!last_identity_) return Variant::null();
    const int64_t v = *last_identity_;
    if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int32_t>(v));
    return Variant(static_cast<double>(v));
  }

  void close() override { lease_.release(); }

 private:
  Handle& handle() {
    if (closed()) throw Error(3704, u"Operation is not allowed when the object is closed.");
    return *lease_;
  }
  bool closed() const { return lease_.operator->() == nullptr; }

  // A procedure of the catalogue, run by the batch interpreter in one transaction: all of it
  // happens or none of it (a call inside the caller's own transaction joins that one).
  ProcedureResult call_postgres(Handle& h, const std::u16string& procedure, std::span<const Parameter> params) {
    PostgresEngine& e = PostgresEngine::of(h);
    e.new_batch();
    const bool own = !h.in_transaction();
    if (own) {
      h.begin();
      e.set_call_transaction(true);
    }
    struct End {
      Handle& h;
      PostgresEngine& e;
      bool own;
      ~End() {
        if (!own) return;
        e.set_call_transaction(false);
        if (h.in_transaction()) {
          try {
            h.rollback();
          } catch (const Error&) {
          }
        }
      }
    } end{h, e, own};
    Result<BatchResult> r = e.interpreter().call_procedure(procedure, params, Identities{std::nullopt, &last_identity_});
    if (!r) throw_error(r.error());
    if (own) {
      e.set_call_transaction(false);
      h.commit();
    }
    return ProcedureResult{std::move(r.value().rows), std::move(r.value().return_value)};
  }

  Lease lease_;
  std::optional<int64_t> last_identity_;
};

}  // namespace

Lease::Lease(std::u16string_view connection_string) : key_(connection_string), handle_(borrow(key_)) {}

Lease::~Lease() { release(); }

void Lease::release() { give_back(key_, std::move(handle_)); }

std::unique_ptr<Connection> open(std::u16string_view connection_string) {
  return std::make_unique<OdbcConnection>(connection_string);
}

void release_pool() {
  if (!pool_gone) pool().entries.clear();
}

std::unique_ptr<Rowset> read_batch(Statement& st, Outcome outcome) {
  std::unique_ptr<detail::StaticRowset> first;
  // a row that fails ends its result set, not the batch: the results after it are still read
  std::optional<Error> row_failure;
  for (int n = 0; outcome != Outcome::NoData && n < kMaxResults; ++n, outcome = st.more_results()) {
    if (outcome != Outcome::Done || first || st.column_count() == 0) continue;
    std::vector<std::u16string> names;
    const std::size_t columns = st.column_count();
    for (std::size_t i = 0; i < columns; ++i) names.push_back(st.column_name(i));
    first = std::make_unique<detail::StaticRowset>(std::move(names));
    try {
      while (st.fetch())
        for (std::size_t i = 0; i < columns; ++i) first->add_value(st.value(i));
    } catch (const Error& e) {
      if (e.number() == errnum::DbConnection) throw;  // nothing more can be read
      if (!st.error()) row_failure = e;                // else an earlier statement failed first
    }
  }
  if (row_failure) throw *row_failure;
  if (st.error()) throw *st.error();
  if (!first) return std::make_unique<detail::StaticRowset>();
  return first;
}

}  // namespace brenmoor254::db::odbc
