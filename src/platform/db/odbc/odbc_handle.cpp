#include "platform/db/odbc/odbc_handle.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/text/dates.h"
#include "platform/text/text.h"

namespace brenmoor254::db::odbc {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC's SQLWCHAR must be 2 bytes");

using automation::Error;
namespace errnum = automation::errnum;

namespace {

SQLWCHAR* wide(std::u16string& s) { return reinterpret_cast<SQLWCHAR*>(s.data()); }

// The process's one ODBC environment (ODBC 3 behaviour), made on first use.
SQLHENV environment() {
  static SQLHENV env = [] {
    SQLHENV e = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &e)))
      throw Error(errnum::DbConnection, u"[unixODBC] The ODBC environment could not be allocated.");
    SQLSetEnvAttr(e, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return e;
  }();
  return env;
}

// Every diagnostic record of a handle: SQLSTATE of the first, messages of all.
struct Diagnostics {
  std::u16string first_state;
  bool connection_lost = false;  // some record's SQLSTATE is of class 08
  std::u16string messages;
};

Diagnostics read_diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  Diagnostics d;
  for (SQLSMALLINT rec = 1; rec <= 32; ++rec) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    std::u16string message(1024, u'\0');
    SQLRETURN rc = SQLGetDiagRecW(type, handle, rec, state, &native, reinterpret_cast<SQLWCHAR*>(message.data()),
                                  static_cast<SQLSMALLINT>(message.size()), &length);
    if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
      message.assign(static_cast<std::size_t>(length) + 1, u'\0');
      rc = SQLGetDiagRecW(type, handle, rec, state, &native, reinterpret_cast<SQLWCHAR*>(message.data()),
                          static_cast<SQLSMALLINT>(message.size()), &length);
    }
    if (!SQL_SUCCEEDED(rc)) break;
    message.resize(std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)), message.size()));
    while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r' || message.back() == u' '))
      message.pop_back();
    if (rec == 1) d.first_state.assign(reinterpret_cast<const char16_t*>(state), 5);
    if (error_number_for(std::u16string_view(reinterpret_cast<const char16_t*>(state), 5)) == errnum::DbConnection)
      d.connection_lost = true;
    if (message.empty() || text::contains(d.messages, message)) continue;
    if (!d.messages.empty()) d.messages += u"; ";
    d.messages += message;
  }
  return d;
}

std::u16string without_secret(std::u16string message, const std::u16string& secret) {
  if (!secret.empty()) message = text::replace_all(message, secret, u"***");
  return message;
}

Dialect dialect_of(SQLHDBC dbc) {
  std::u16string name(128, u'\0');
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetInfoW(dbc, SQL_DBMS_NAME, wide(name), static_cast<SQLSMALLINT>(name.size() * 2), &length)))
    return Dialect::Other;
  name.resize(static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)) / 2);
  if (text::contains(text::lcase(name), u"sql server")) return Dialect::SqlServer;
  if (text::contains(text::lcase(name), u"postgres")) return Dialect::PostgreSQL;
  return Dialect::Other;
}

bool is_integer_type(SQLSMALLINT t) {
  return t == SQL_INTEGER || t == SQL_SMALLINT || t == SQL_TINYINT || t == SQL_BIGINT || t == SQL_BIT;
}

bool is_datetime_type(SQLSMALLINT t) {
  return t == SQL_TYPE_TIMESTAMP || t == SQL_TYPE_DATE || t == SQL_TIMESTAMP || t == SQL_DATE ||
         t == SQL_TYPE_TIME || t == SQL_TIME || t == SQL_DATETIME;
}

Variant integer_variant(int64_t v) {
  if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int32_t>(v));
  return Variant(static_cast<double>(v));
}

}  // namespace

int32_t error_number_for(std::u16string_view sqlstate) {
  // 57P01-57P03: PostgreSQL ended the session (shutdown, crash, not accepting connections)
  if (sqlstate.starts_with(u"08") || sqlstate.starts_with(u"57P0")) return errnum::DbConnection;
  if (sqlstate == u"22001") return errnum::DbTruncation;
  if (sqlstate.starts_with(u"23")) return errnum::DbConstraint;
  return errnum::DbStatement;
}

bool driver_registered(std::u16string_view name) {
  std::u16string wanted = text::trim(name);
  if (wanted.size() >= 2 && wanted.front() == u'{' && wanted.back() == u'}') wanted = wanted.substr(1, wanted.size() - 2);
  static std::mutex enumerating;  // SQLDrivers walks one list per environment
  std::lock_guard lock(enumerating);
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    std::u16string driver(512, u'\0');
    SQLWCHAR attributes[2048];
    SQLSMALLINT length = 0, attributes_length = 0;
    const SQLRETURN rc = SQLDriversW(environment(), direction, wide(driver), static_cast<SQLSMALLINT>(driver.size()),
                                     &length, attributes, 2048, &attributes_length);
    if (!SQL_SUCCEEDED(rc)) return false;
    direction = SQL_FETCH_NEXT;
    driver.resize(std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)), driver.size()));
    if (text::iequals(driver, wanted)) return true;
  }
}

// ---- Statement

struct Statement::Bound {
  int64_t integer = 0;
  double real = 0;
  SQL_TIMESTAMP_STRUCT timestamp{};
  std::u16string text;
  SQLLEN indicator = 0;
};

Statement::Statement(Handle& owner, void* stmt) : owner_(&owner), stmt_(stmt) {}

Statement::Statement(Statement&& o) noexcept { *this = std::move(o); }

Statement& Statement::operator=(Statement&& o) noexcept {
  if (this != &o) {
    if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    owner_ = o.owner_;
    stmt_ = std::exchange(o.stmt_, nullptr);
    bound_ = std::move(o.bound_);
    error_ = std::move(o.error_);
    state_ = std::move(o.state_);
    return_index_ = o.return_index_;
    columns_ = std::move(o.columns_);
    described_ = o.described_;
  }
  return *this;
}

Statement::~Statement() {
  if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

void Statement::check(int16_t rc, const char* what) {
  if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return;
  Error e = owner_->diagnostics(SQL_HANDLE_STMT, stmt_);
  if (e.number() == errnum::DbConnection) owner_->mark_broken();
  throw e;
}

Outcome Statement::outcome(int16_t rc) {
  described_ = false;
  columns_.clear();
  if (rc == SQL_NO_DATA) return Outcome::NoData;
  if (SQL_SUCCEEDED(rc)) return Outcome::Done;
  // a handle the driver no longer knows has no further results
  if (rc == SQL_INVALID_HANDLE) return Outcome::NoData;
  std::u16string state;
  Error e = owner_->diagnostics(SQL_HANDLE_STMT, stmt_, std::nullopt, &state);
  // after a failure that ended the batch the driver refuses to go on (function sequence error)
  if (state == u"HY010" && error_) return Outcome::NoData;
  const bool connection_lost = e.number() == errnum::DbConnection;
  if (connection_lost) owner_->mark_broken();
  if (!error_) {
    error_ = std::move(e);
    state_ = state;
  }
  return connection_lost ? Outcome::NoData : Outcome::Failed;
}

void Statement::bind(std::size_t index, const Variant& value) {
  auto b = std::make_unique<Bound>();
  SQLSMALLINT ctype = SQL_C_WCHAR, sqltype = SQL_WVARCHAR, digits = 0;
  SQLULEN size = 1;
  SQLPOINTER data = nullptr;
  SQLLEN buffer = 0;
  switch (value.type()) {
    case automation::VarType::Empty:
    case automation::VarType::Null:
    case automation::VarType::Missing:
      b->indicator = SQL_NULL_DATA;
      ctype = SQL_C_CHAR;
      sqltype = SQL_VARCHAR;
      break;
    case automation::VarType::Boolean:
      b->integer = value.as_bool() ? 1 : 0;
      ctype = SQL_C_SBIGINT;
      // PostgreSQL's bit columns are smallint (no bit type that takes 0 and 1)
      sqltype = owner_->dialect() == Dialect::PostgreSQL ? SQL_SMALLINT : SQL_BIT;
      data = &b->integer;
      break;
    case automation::VarType::Byte:
    case automation::VarType::Integer:
    case automation::VarType::Long:
      b->integer = automation::to_long(value);
      ctype = SQL_C_SBIGINT;
      sqltype = SQL_INTEGER;
      data = &b->integer;
      break;
    case automation::VarType::Double:
      b->real = value.as_double();
      ctype = SQL_C_DOUBLE;
      sqltype = SQL_DOUBLE;
      size = 15;
      data = &b->real;
      break;
    case automation::VarType::Date: {
      const text::DateParts p = text::split_date(value.as_date());
      b->timestamp = SQL_TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(p.year), static_cast<SQLUSMALLINT>(p.month),
                                          static_cast<SQLUSMALLINT>(p.day), static_cast<SQLUSMALLINT>(p.hour),
                                          static_cast<SQLUSMALLINT>(p.minute), static_cast<SQLUSMALLINT>(p.second),
                                          static_cast<SQLUINTEGER>(p.millisecond) * 1000000u};
      ctype = SQL_C_TYPE_TIMESTAMP;
      sqltype = SQL_TYPE_TIMESTAMP;
      size = 23;
      digits = 3;
      data = &b->timestamp;
      break;
    }
    case automation::VarType::String:
    case automation::VarType::Object:
      b->text = automation::to_string(value);
      size = std::max<SQLULEN>(b->text.size(), 1);
      // longer than a varchar's 4000 characters: sent as a long text
      sqltype = b->text.size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
      b->indicator = static_cast<SQLLEN>(b->text.size() * sizeof(char16_t));
      buffer = b->indicator;
      data = b->text.data();
      break;
  }
  check(SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(index + 1), SQL_PARAM_INPUT, ctype, sqltype, size, digits,
                         data, buffer, &b->indicator),
        "SQLBindParameter");
  if (bound_.size() <= index) bound_.resize(index + 1);
  bound_[index] = std::move(b);
}

void Statement::bind_return_value(std::size_t index) {
  auto b = std::make_unique<Bound>();
  b->indicator = SQL_NULL_DATA;
  check(SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(index + 1), SQL_PARAM_OUTPUT, SQL_C_SBIGINT, SQL_INTEGER, 0,
                         0, &b->integer, 0, &b->indicator),
        "SQLBindParameter");
  if (bound_.size() <= index) bound_.resize(index + 1);
  bound_[index] = std::move(b);
  return_index_ = index;
}

void Statement::execute() {
  described_ = false;
  columns_.clear();
  check(SQLExecute(stmt_), "SQLExecute");
}

Outcome Statement::execute_direct(std::u16string_view sql) {
  std::u16string text(sql);
  return outcome(SQLExecDirectW(stmt_, wide(text), static_cast<SQLINTEGER>(text.size())));
}

Outcome Statement::more_results() { return outcome(SQLMoreResults(stmt_)); }

Outcome Statement::run_prepared() { return outcome(SQLExecute(stmt_)); }

void Statement::reset() {
  SQLFreeStmt(stmt_, SQL_CLOSE);
  error_.reset();
  state_.clear();
  described_ = false;
  columns_.clear();
}

void Statement::describe() {
  if (described_) return;
  described_ = true;
  columns_.clear();
  SQLSMALLINT count = 0;
  check(SQLNumResultCols(stmt_, &count), "SQLNumResultCols");
  for (SQLSMALLINT i = 1; i <= count; ++i) {
    Column c;
    std::u16string name(256, u'\0');
    SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    check(SQLDescribeColW(stmt_, static_cast<SQLUSMALLINT>(i), wide(name), static_cast<SQLSMALLINT>(name.size()),
                          &length, &type, &size, &digits, &nullable),
          "SQLDescribeColW");
    name.resize(std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)), name.size()));
    c.name = std::move(name);
    c.type = type;
    c.scale = digits;
    columns_.push_back(std::move(c));
  }
}

std::size_t Statement::column_count() {
  describe();
  return columns_.size();
}

std::u16string Statement::column_name(std::size_t i) {
  describe();
  return i < columns_.size() ? columns_[i].name : std::u16string();
}

bool Statement::fetch() {
  const SQLRETURN rc = SQLFetch(stmt_);
  if (rc == SQL_NO_DATA) return false;
  check(rc, "SQLFetch");
  return true;
}

Variant Statement::value(std::size_t i) {
  describe();
  const SQLUSMALLINT col = static_cast<SQLUSMALLINT>(i + 1);
  const Column& c = columns_.at(i);
  SQLLEN ind = 0;
  if (is_integer_type(c.type) || ((c.type == SQL_NUMERIC || c.type == SQL_DECIMAL) && c.scale == 0)) {
    int64_t v = 0;
    const SQLRETURN rc = SQLGetData(stmt_, col, SQL_C_SBIGINT, &v, 0, &ind);
    if (SQL_SUCCEEDED(rc)) return ind == SQL_NULL_DATA ? Variant::null() : integer_variant(v);
    // an exact number beyond 64 bits: read as a float below
  }
  if (is_integer_type(c.type) || c.type == SQL_NUMERIC || c.type == SQL_DECIMAL || c.type == SQL_REAL ||
      c.type == SQL_FLOAT || c.type == SQL_DOUBLE) {
    double v = 0;
    check(SQLGetData(stmt_, col, SQL_C_DOUBLE, &v, 0, &ind), "SQLGetData");
    return ind == SQL_NULL_DATA ? Variant::null() : Variant(v);
  }
  if (is_datetime_type(c.type)) {
    SQL_TIMESTAMP_STRUCT ts{};
    check(SQLGetData(stmt_, col, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &ind), "SQLGetData");
    if (ind == SQL_NULL_DATA) return Variant::null();
    text::DateParts p{ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second,
                      static_cast<int>(std::lround(ts.fraction / 1e6))};
    if (c.type == SQL_TYPE_TIME || c.type == SQL_TIME) p.year = 1899, p.month = 12, p.day = 30;
    if (p.millisecond >= 1000) p.millisecond = 999;
    return Variant(text::make_date(p));
  }
  // texts and everything else, read in pieces
  std::u16string out;
  char16_t piece[2048];
  for (;;) {
    const SQLRETURN rc = SQLGetData(stmt_, col, SQL_C_WCHAR, piece, sizeof piece, &ind);
    if (rc == SQL_NO_DATA) break;
    check(rc, "SQLGetData");
    if (ind == SQL_NULL_DATA) return Variant::null();
    const std::size_t room = sizeof piece / sizeof piece[0] - 1;
    const std::size_t got = (ind == SQL_NO_TOTAL || static_cast<std::size_t>(ind) / 2 > room)
                                ? room
                                : static_cast<std::size_t>(ind) / 2;
    out.append(piece, got);
    if (rc == SQL_SUCCESS) break;
  }
  return Variant(std::move(out));
}

Variant Statement::return_value() const {
  if (!return_index_ || *return_index_ >= bound_.size() || !bound_[*return_index_]) return Variant();
  const Bound& b = *bound_[*return_index_];
  return b.indicator == SQL_NULL_DATA ? Variant() : integer_variant(b.integer);
}

int64_t Statement::rows_affected() {
  SQLLEN n = -1;
  if (!SQL_SUCCEEDED(SQLRowCount(stmt_, &n))) return -1;
  return n;
}

// ---- Handle

Handle::Handle(void* dbc, std::u16string secret) : dbc_(dbc), secret_(std::move(secret)) {}

Handle::~Handle() {
  attachment_.reset();
  cache_.clear();
  if (!dbc_) return;
  if (in_transaction_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
  SQLDisconnect(dbc_);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
}

std::unique_ptr<Handle> Handle::connect(std::u16string_view driver_string, int login_timeout_seconds,
                                        std::u16string secret) {
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, environment(), &dbc)))
    throw Error(errnum::DbConnection, u"[unixODBC] A connection handle could not be allocated.");
  std::unique_ptr<Handle> h(new Handle(dbc, std::move(secret)));
  SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(std::max(login_timeout_seconds, 1))), 0);
  std::u16string in(driver_string);
  const SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, wide(in), static_cast<SQLSMALLINT>(in.size()), nullptr, 0,
                                         nullptr, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    Error e = h->diagnostics(SQL_HANDLE_DBC, dbc, errnum::DbConnection);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    h->dbc_ = nullptr;
    throw e;
  }
  h->dialect_ = dialect_of(dbc);
  return h;
}

Error Handle::diagnostics(int16_t handle_type, void* handle, std::optional<int32_t> number, std::u16string* state) {
  Diagnostics d = read_diagnostics(handle_type, handle);
  if (state) *state = d.first_state;
  std::u16string message = without_secret(std::move(d.messages), secret_);
  if (message.empty()) message = u"The ODBC driver reported a failure without a message.";
  // a lost connection counts whichever record says so (PostgreSQL reports the server's reason first)
  const int32_t mapped = d.connection_lost ? errnum::DbConnection : error_number_for(d.first_state);
  return Error(number ? *number : mapped, std::move(message));
}

Statement Handle::statement() {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
  if (!SQL_SUCCEEDED(rc)) {
    Error e = diagnostics(SQL_HANDLE_DBC, dbc_);
    broken_ = true;
    throw Error(errnum::DbConnection, e.description());
  }
  return Statement(*this, stmt);
}

Statement Handle::prepare(std::u16string_view sql) {
  Statement st = statement();
  std::u16string text(sql);
  st.check(SQLPrepareW(st.stmt_, wide(text), static_cast<SQLINTEGER>(text.size())), "SQLPrepareW");
  return st;
}

Statement& Handle::cached(std::u16string_view sql) {
  const std::u16string key(sql);
  if (auto it = cache_.find(key); it != cache_.end()) {
    it->second->reset();
    return *it->second;
  }
  if (cache_.size() >= kMaxCached) cache_.clear();
  auto st = std::make_unique<Statement>(prepare(sql));
  return *cache_.emplace(key, std::move(st)).first->second;
}

void Handle::forget(std::u16string_view sql) { cache_.erase(std::u16string(sql)); }

Variant Handle::last_identity() {
  const char16_t* query = dialect_ == Dialect::SqlServer    ? u"SELECT @@IDENTITY"
                          : dialect_ == Dialect::PostgreSQL ? u"SELECT lastval()"
                                                            : nullptr;
  if (!query) return Variant::null();
  // PostgreSQL has no lastval() before the session's first insert, and the failure would end an
  // open transaction: inside one it runs under a savepoint
  const bool guarded = in_transaction_ && dialect_ == Dialect::PostgreSQL;
  auto run = [&](const char16_t* sql) {
    Statement st = statement();
    return st.execute_direct(sql) == Outcome::Done;
  };
  if (guarded && !run(u"SAVEPOINT brenmoor254_identity")) return Variant::null();
  Variant out = Variant::null();
  {
    Statement st = statement();
    if (st.execute_direct(query) == Outcome::Done && st.column_count() > 0 && st.fetch()) out = st.value(0);
    else if (guarded) run(u"ROLLBACK TO SAVEPOINT brenmoor254_identity");
  }
  if (guarded) run(u"RELEASE SAVEPOINT brenmoor254_identity");
  return out;
}

void Handle::begin() {
  if (in_transaction_) return;
  const SQLRETURN rc =
      SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  if (!SQL_SUCCEEDED(rc)) throw diagnostics(SQL_HANDLE_DBC, dbc_);
  in_transaction_ = true;
}

void Handle::end_transaction(bool commit) {
  if (!in_transaction_) return;
  in_transaction_ = false;
  const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, commit ? SQL_COMMIT : SQL_ROLLBACK);
  std::optional<Error> failed;
  if (!SQL_SUCCEEDED(rc)) failed = diagnostics(SQL_HANDLE_DBC, dbc_);
  if (!SQL_SUCCEEDED(
          SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0)))
    broken_ = true;
  if (failed) {
    if (failed->number() == errnum::DbConnection) broken_ = true;
    throw *failed;
  }
}

void Handle::commit() { end_transaction(true); }
void Handle::rollback() { end_transaction(false); }

bool Handle::alive() {
  if (broken_ || !dbc_) return false;
  SQLUINTEGER dead = SQL_CD_FALSE;
  if (SQL_SUCCEEDED(SQLGetConnectAttr(dbc_, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) && dead == SQL_CD_TRUE)
    return false;
  return true;
}

}  // namespace brenmoor254::db::odbc
