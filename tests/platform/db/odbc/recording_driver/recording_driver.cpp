// The recording ODBC driver (see recording_driver.h): the entry points the database client calls
// through the driver manager, and the few the driver manager itself asks for. Every entry point
// clears its handle's diagnostics first and leaves a failure's records on the handle, as ODBC has
// it. The library is linked with -Bsymbolic so its own calls never reach the driver manager's
// functions of the same names.
#include "recording_driver.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace recording_driver;

namespace {

// The one recorder of the loaded library, built on first use. All handles share it, from whichever
// thread, so its members are used under its lock.
Recorder& recorder() {
  static Recorder r;
  return r;
}

// A five-character SQLSTATE with its message. The position in the handle's list, counted from 1,
// is the record number that ODBC callers ask for.
struct Diag {
  std::u16string state;
  std::u16string message;
};

// The common head of the handles. The application holds a void pointer to the derived object that
// is read back as a Handle, so Handle must stay the first base. It has no virtual destructor: a
// handle must be deleted as its real type.
struct Handle {
  SQLSMALLINT type = 0;
  std::vector<Diag> diags;
};

struct Env : Handle {};

struct Dbc : Handle {
  // Guards the count of open connections and answers whether the connection is dead.
  bool connected = false;
  SQLULEN autocommit = SQL_AUTOCOMMIT_ON;
};

// Has no content of its own; it exists because a statement must be able to name its four
// descriptors by address.
struct Desc : Handle {};

// Holds the application's pointers, not the values behind them. They are read at each execution,
// and an output is written after the last result, so the buffers must live until then.
struct Binding {
  SQLSMALLINT io = 0, c_type = 0, sql_type = 0, digits = 0;
  SQLULEN size = 0;
  SQLPOINTER data = nullptr;
  SQLLEN buffer_length = 0;
  SQLLEN* indicator = nullptr;
};

// The row is -1 before the first fetch, then the index of the row just read, and the number of
// rows once the end is reached. Closing the cursor keeps the prepared text and the bindings, so
// the statement can be executed again.
struct Stmt : Handle {
  Dbc* dbc = nullptr;
  std::u16string prepared;
  // Kept in the order of binding, each parameter number at most once.
  std::vector<std::pair<SQLUSMALLINT, Binding>> params;
  // A copy taken at execution, so changing the recorder's answers does not disturb results that
  // are being read.
  Answer answer;
  std::size_t result = 0;       // the current result of the answer
  std::ptrdiff_t row = -1;      // the current row of the current result
  bool open = false;            // an execution's results are being read
  std::size_t execution = 0;    // its index in the recorder
  SQLUSMALLINT piece_column = 0;  // the column SQLGetData reads in pieces, and how far it got
  std::size_t piece_offset = 0;
  // Application row, application parameter, implementation row and implementation parameter, in
  // the order get_stmt_attr hands them out. They live and die with the statement.
  Desc descs[4];
};

// The prefix becomes part of the stored message, so lengths and truncation are worked out with it
// included.
void add_diag(Handle* h, std::u16string state, std::u16string message) {
  h->diags.push_back(Diag{std::move(state), u"[recording driver][SQL Server]" + std::move(message)});
}

std::u16string text_of(const SQLWCHAR* s, SQLINTEGER length) {
  if (!s) return {};
  const auto* p = reinterpret_cast<const char16_t*>(s);
  // SQL_NTS is a negative number and must be tested before the clamp below, which would turn it
  // into an empty text. Other lengths count characters, not bytes.
  if (length == SQL_NTS) return std::u16string(p);
  return std::u16string(p, static_cast<std::size_t>(std::max<SQLINTEGER>(length, 0)));
}

// Widens byte by byte and decodes nothing, so it is meant for ASCII.
std::u16string ascii16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Gives exactly one byte for each UTF-16 unit, which put_string relies on when it uses the length
// of the wide text for the narrow one. An emoji becomes two question marks.
std::string ascii8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

// A string into an application buffer of `bytes` bytes (wide or narrow), with its full length.
SQLRETURN put_string(Handle* h, const std::u16string& s, SQLPOINTER out, SQLINTEGER bytes, bool wide, SQLSMALLINT* len16,
                     SQLINTEGER* len32) {
  const std::size_t unit = wide ? 2 : 1;
  const std::size_t full = s.size() * unit;
  // The full length in bytes is reported before the buffer is looked at, so a caller without a
  // buffer learns the size it needs.
  if (len16) *len16 = static_cast<SQLSMALLINT>(full);
  if (len32) *len32 = static_cast<SQLINTEGER>(full);
  if (!out || bytes <= 0) return SQL_SUCCESS;
  const std::size_t room = static_cast<std::size_t>(bytes) / unit;
  // One unit is kept for the terminator. A SQLSTATE in a wide buffer of 12 bytes has room for 6
  // units, so its 5 characters fit exactly.
  const std::size_t n = std::min(s.size(), room - 1);
  if (wide) {
    std::memcpy(out, s.data(), n * 2);
    static_cast<char16_t*>(out)[n] = 0;
  } else {
    const std::string a = ascii8(s);
    std::memcpy(out, a.data(), n);
    static_cast<char*>(out)[n] = 0;
  }
  // What fits has been copied and terminated; the warning tells the caller to compare the full
  // length with its buffer.
  if (n < s.size()) {
    add_diag(h, u"01004", u"String data, right truncated");
    return SQL_SUCCESS_WITH_INFO;
  }
  return SQL_SUCCESS;
}

// Turns a bound buffer into the text kept in the recording, by its C type, so that tests can
// compare values of every kind as strings.
std::u16string value_text(const Binding& b) {
  if (!b.data) return {};
  char buffer[64];
  switch (b.c_type) {
    case SQL_C_SBIGINT: return ascii16(std::to_string(*static_cast<const int64_t*>(b.data)));
    case SQL_C_SLONG:
    case SQL_C_LONG: return ascii16(std::to_string(*static_cast<const int32_t*>(b.data)));
    case SQL_C_DOUBLE:
      // 17 significant digits tell any two doubles apart: 12.5 stays 12.5, while 0.1 appears as
      // 0.10000000000000001.
      std::snprintf(buffer, sizeof buffer, "%.17g", *static_cast<const double*>(b.data));
      return ascii16(buffer);
    case SQL_C_TYPE_TIMESTAMP: {
      const auto* t = static_cast<const SQL_TIMESTAMP_STRUCT*>(b.data);
      // The fraction counts billionths of a second, so 890000000 is written as .890; anything
      // finer than a millisecond is cut off.
      std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02u:%02u:%02u.%03u", t->year, t->month, t->day, t->hour,
                    t->minute, t->second, static_cast<unsigned>(t->fraction / 1000000u));
      return ascii16(buffer);
    }
    case SQL_C_WCHAR: {
      // The indicator counts bytes, so 10 means 5 characters. Without an indicator the text must
      // end in a zero.
      const SQLLEN n = b.indicator ? *b.indicator : SQL_NTS;
      if (n == SQL_NTS) return std::u16string(static_cast<const char16_t*>(b.data));
      return std::u16string(static_cast<const char16_t*>(b.data), static_cast<std::size_t>(n) / 2);
    }
    case SQL_C_CHAR: {
      const SQLLEN n = b.indicator ? *b.indicator : SQL_NTS;
      const char* p = static_cast<const char*>(b.data);
      return ascii16(n == SQL_NTS ? std::string(p) : std::string(p, static_cast<std::size_t>(n)));
    }
    // An unexpected C type leaves a visible marker in the recording and does not make the
    // execution fail.
    default: return u"(C type " + ascii16(std::to_string(b.c_type)) + u")";
  }
}

// Null when nothing is open or the results are used up. The pointer leads into the statement's
// answer and is void once the next execution replaces it.
const Result* current(const Stmt* s) {
  return s->open && s->result < s->answer.results.size() ? &s->answer.results[s->result] : nullptr;
}

void close_cursor(Stmt* s) {
  s->open = false;
  s->row = -1;
  s->result = 0;
  // Columns count from 1, so 0 matches none and the next SQLGetData starts its column from the
  // beginning.
  s->piece_column = 0;
}

// Enters the current result: fails when it carries a failure.
SQLRETURN enter_result(Stmt* s) {
  s->row = -1;
  s->piece_column = 0;
  const Result* r = current(s);
  // With a failing row set, the error belongs to that row and is left for SQLFetch to report.
  if (r && !r->error_state.empty() && !r->failing_row) {
    add_diag(s, r->error_state, r->error_message);
    return SQL_ERROR;
  }
  return SQL_SUCCESS;
}

// Shared by SQLExecute and SQLExecDirectW. It records the text with the values the bound buffers
// hold at this moment, picks the scripted answer and enters its first result. The recording comes
// first, so an execution that is scripted to fail is recorded too.
SQLRETURN run(Stmt* s, const char* function, std::u16string text) {
  close_cursor(s);
  Recorder& rec = recorder();
  Execution e;
  e.function = function;
  e.text = std::move(text);
  for (const auto& [number, b] : s->params) {
    Parameter p;
    p.number = number;
    p.io = b.io;
    p.c_type = b.c_type;
    p.sql_type = b.sql_type;
    p.size = b.size;
    p.digits = b.digits;
    // A pure output parameter is recorded neither as null nor with a value, because its buffer may
    // not have been filled yet.
    p.is_null = b.io != SQL_PARAM_OUTPUT && b.indicator && *b.indicator == SQL_NULL_DATA;
    if (b.io != SQL_PARAM_OUTPUT && !p.is_null) p.value = value_text(b);
    e.parameters.push_back(std::move(p));
  }
  // Sorted by number, so the recording does not depend on the order in which the client bound its
  // parameters.
  std::sort(e.parameters.begin(), e.parameters.end(),
            [](const Parameter& a, const Parameter& b) { return a.number < b.number; });
  {
    // Held over both the choice of the answer and the append, so that the index noted below is
    // really that of this execution when other threads record as well.
    std::lock_guard g(rec.lock);
    s->answer = Answer{};
    // A key matches when it occurs anywhere in the text, and the first match wins. Where several
    // keys fit one statement, their order in the recorder decides.
    for (const auto& [key, a] : rec.answers)
      if (e.text.find(key) != std::u16string::npos) {
        s->answer = a;
        break;
      }
    // Also applies to a matched answer that lists no results; its return value is kept.
    if (s->answer.results.empty()) {  // the default: one result that changed one row
      Result changed;
      changed.rows_affected = 1;
      s->answer.results.push_back(changed);
    }
    e.results = s->answer.results.size();
    // An index and not a pointer, since it stays right while further executions are appended.
    s->execution = rec.executions.size();
    rec.executions.push_back(std::move(e));
  }
  // Must be set before the result is entered: on a closed statement there is no current result and
  // a scripted failure would go unnoticed. After such a failure the statement stays open, so
  // SQLMoreResults can move on.
  s->open = true;
  return enter_result(s);
}

// The return value reaches its output parameter after the last result, as SQL Server sends it.
void deliver_return_value(Stmt* s) {
  for (auto& [number, b] : s->params) {
    if (b.io != SQL_PARAM_OUTPUT && b.io != SQL_PARAM_INPUT_OUTPUT) continue;
    // Only the first parameter can be the return value, as in {? = call ...}; other output
    // parameters are left as they are.
    if (number != 1) continue;
    // When the script gives no return value, the parameter is reported as null and its buffer is
    // not touched.
    if (!s->answer.return_value) {
      if (b.indicator) *b.indicator = SQL_NULL_DATA;
    } else if (b.c_type == SQL_C_SBIGINT) {
      *static_cast<int64_t*>(b.data) = *s->answer.return_value;
      if (b.indicator) *b.indicator = sizeof(int64_t);
    } else if (b.c_type == SQL_C_SLONG || b.c_type == SQL_C_LONG) {
      *static_cast<int32_t*>(b.data) = *s->answer.return_value;
      if (b.indicator) *b.indicator = sizeof(int32_t);
    }
  }
}

// Checks the tag before it casts, so a null handle or one of another kind gives null, which the
// entry points answer with SQL_INVALID_HANDLE. The tag is read through the pointer, so a handle
// must not be used once freed.
template <class T>
T* as(SQLHANDLE h, SQLSMALLINT type) {
  auto* p = static_cast<Handle*>(h);
  return p && p->type == type ? static_cast<T*>(p) : nullptr;
}

// Walks the key=value parts. In "Driver=x;Server=refuse" the first part ends at index 8, the next
// starts at 9, and asking for "server" gives "refuse". The name must be passed in lower case, as
// only the keys of the string are lowered. An absent key gives an empty text.
std::u16string keyword(const std::u16string& connection_string, std::u16string_view name) {
  std::size_t i = 0;
  while (i < connection_string.size()) {
    std::size_t eq = connection_string.find(u'=', i);
    if (eq == std::u16string::npos) break;
    std::size_t end = connection_string.find(u';', eq);
    if (end == std::u16string::npos) end = connection_string.size();
    std::u16string key = connection_string.substr(i, eq - i);
    for (auto& c : key) c = static_cast<char16_t>(c >= u'A' && c <= u'Z' ? c + 32 : c);
    if (key == name) return connection_string.substr(eq + 1, end - eq - 1);
    i = end + 1;
  }
  return {};
}

// Reading a record does not clear the handle's list, so the caller can count up from 1 until it
// gets SQL_NO_DATA.
SQLRETURN get_diag(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLPOINTER state, SQLINTEGER* native,
                   SQLPOINTER message, SQLSMALLINT max, SQLSMALLINT* length, bool wide) {
  auto* h = static_cast<Handle*>(handle);
  if (!h || h->type != type) return SQL_INVALID_HANDLE;
  if (record < 1 || static_cast<std::size_t>(record) > h->diags.size()) return SQL_NO_DATA;
  const Diag& d = h->diags[static_cast<std::size_t>(record - 1)];
  // Five characters and a terminator take 12 bytes wide and 6 narrow, so this never truncates and
  // never adds a record to the list that d refers into.
  if (state) put_string(h, d.state, state, wide ? 12 : 6, wide, nullptr, nullptr);
  if (native) *native = 0;
  SQLSMALLINT bytes = 0;
  // Takes the warning that put_string adds for a cut message. On the real handle it would lengthen
  // the list with each read and could leave d dangling.
  Handle scratch;
  // The caller gives the size in characters, put_string wants bytes, and the length is converted
  // back below.
  put_string(&scratch, d.message, message, wide ? max * 2 : max, wide, &bytes, nullptr);
  if (length) *length = static_cast<SQLSMALLINT>(wide ? bytes / 2 : bytes);
  // Equal sizes count as cut, because the terminator needs a place too: 50 characters need a size
  // of 51.
  return static_cast<std::size_t>(max) <= d.message.size() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

// Here the size is in bytes for both widths, so it is passed on without the doubling that connect
// and get_diag do.
SQLRETURN get_info(SQLHDBC dbc, SQLUSMALLINT info, SQLPOINTER out, SQLSMALLINT max, SQLSMALLINT* length, bool wide) {
  Dbc* c = as<Dbc>(dbc, SQL_HANDLE_DBC);
  if (!c) return SQL_INVALID_HANDLE;
  c->diags.clear();
  auto text = [&](const char* s) {
    SQLSMALLINT bytes = 0;
    const SQLRETURN rc = put_string(c, ascii16(s), out, max, wide, &bytes, nullptr);
    if (length) *length = bytes;
    return rc;
  };
  auto small = [&](SQLUSMALLINT v) {
    if (out) *static_cast<SQLUSMALLINT*>(out) = v;
    if (length) *length = sizeof v;
    return SQL_SUCCESS;
  };
  auto integer = [&](SQLUINTEGER v) {
    if (out) *static_cast<SQLUINTEGER*>(out) = v;
    if (length) *length = sizeof v;
    return SQL_SUCCESS;
  };
  switch (info) {
    // The driver presents itself as SQL Server, in line with the prefix of its messages.
    case SQL_DBMS_NAME: return text("Microsoft SQL Server");
    case SQL_DBMS_VER: return text("15.00.2000");
    case SQL_DRIVER_NAME: return text("librecording_driver.so");
    case SQL_DRIVER_VER: return text("01.00.0000");
    case SQL_DRIVER_ODBC_VER: return text("03.80");
    case SQL_SERVER_NAME: return text("recorder");
    case SQL_DATA_SOURCE_READ_ONLY: return text("N");
    case SQL_CURSOR_COMMIT_BEHAVIOR:
    case SQL_CURSOR_ROLLBACK_BEHAVIOR: return small(SQL_CB_PRESERVE);
    case SQL_TXN_CAPABLE: return small(SQL_TC_ALL);
    case SQL_MAX_CONCURRENT_ACTIVITIES:
    // 0 means that no limit is known.
    case SQL_MAX_DRIVER_CONNECTIONS: return small(0);
    case SQL_GETDATA_EXTENSIONS: return integer(SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER);
    case SQL_ASYNC_MODE: return integer(SQL_AM_NONE);
    default:
      // Information that is not listed fails visibly, so a new question from the client or the
      // driver manager has to be given an answer here.
      add_diag(c, u"HY096", u"Information type out of range");
      return SQL_ERROR;
  }
}

SQLRETURN connect(SQLHDBC dbc, const std::u16string& in, SQLPOINTER out, SQLSMALLINT max, SQLSMALLINT* length,
                  bool wide) {
  Dbc* c = as<Dbc>(dbc, SQL_HANDLE_DBC);
  if (!c) return SQL_INVALID_HANDLE;
  c->diags.clear();
  {
    std::lock_guard g(recorder().lock);
    // Noted before the refusal below, so attempts that fail are recorded too.
    recorder().connection_strings.push_back(in);
  }
  // The test's switch for a failed connection: the key may be in any case, the value must be
  // exactly this. The message repeats the whole connection string, including a password if there
  // is one.
  if (keyword(in, u"server") == u"refuse") {
    add_diag(c, u"08001", u"Unable to connect with " + in);
    return SQL_ERROR;
  }
  c->connected = true;
  {
    std::lock_guard g(recorder().lock);
    // Counted down again in SQLDisconnect; a refused attempt never gets here.
    ++recorder().open_connections;
  }
  return put_string(c, in, out, wide ? max * 2 : max, wide, length, nullptr);
}

}  // namespace

// C linkage keeps the name unmangled, so it can be looked up in the loaded library. The recorder
// stays the library's own and must not be freed.
extern "C" Recorder* recording_driver_recorder() { return &recorder(); }

// ---- handles

SQLRETURN SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
  if (!output) return SQL_ERROR;
  switch (type) {
    case SQL_HANDLE_ENV: {
      auto* e = new Env;
      e->type = SQL_HANDLE_ENV;
      *output = e;
      return SQL_SUCCESS;
    }
    case SQL_HANDLE_DBC: {
      if (!as<Env>(input, SQL_HANDLE_ENV)) return SQL_INVALID_HANDLE;
      auto* c = new Dbc;
      c->type = SQL_HANDLE_DBC;
      *output = c;
      return SQL_SUCCESS;
    }
    case SQL_HANDLE_STMT: {
      Dbc* c = as<Dbc>(input, SQL_HANDLE_DBC);
      if (!c) return SQL_INVALID_HANDLE;
      auto* s = new Stmt;
      s->type = SQL_HANDLE_STMT;
      // A plain pointer back, without ownership.
      s->dbc = c;
      // The descriptors are tagged so that they pass the same type checks as other handles.
      for (Desc& d : s->descs) d.type = SQL_HANDLE_DESC;
      *output = s;
      return SQL_SUCCESS;
    }
    default: return SQL_ERROR;
  }
}

SQLRETURN SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  switch (type) {
    case SQL_HANDLE_ENV:
      // The cast gives back the real type, which the delete needs to run the right destructor.
      if (auto* e = as<Env>(handle, type)) return delete e, SQL_SUCCESS;
      break;
    case SQL_HANDLE_DBC:
      if (auto* c = as<Dbc>(handle, type)) return delete c, SQL_SUCCESS;
      break;
    case SQL_HANDLE_STMT:
      if (auto* s = as<Stmt>(handle, type)) return delete s, SQL_SUCCESS;
      break;
  }
  // Descriptor handles end up here as well: they are members of their statement and cannot be
  // freed on their own.
  return SQL_INVALID_HANDLE;
}

SQLRETURN SQLFreeStmt(SQLHSTMT stmt, SQLUSMALLINT option) {
  Stmt* s = as<Stmt>(stmt, SQL_HANDLE_STMT);
  if (!s) return SQL_INVALID_HANDLE;
  s->diags.clear();
  if (option == SQL_CLOSE) close_cursor(s);
  if (option == SQL_RESET_PARAMS) s->params.clear();
  // Has to come last, since the statement is gone afterwards. Options not named here succeed
  // without any effect.
  if (option == SQL_DROP) delete s;
  return SQL_SUCCESS;
}

// Succeeds also when no cursor is open.
SQLRETURN SQLCloseCursor(SQLHSTMT stmt) { return SQLFreeStmt(stmt, SQL_CLOSE); }

// An execution is finished when its call returns, so there is nothing to stop.
SQLRETURN SQLCancel(SQLHSTMT stmt) { return as<Stmt>(stmt, SQL_HANDLE_STMT) ? SQL_SUCCESS : SQL_INVALID_HANDLE; }

// ---- attributes

SQLRETURN SQLSetEnvAttr(SQLHENV env, SQLINTEGER, SQLPOINTER, SQLINTEGER) {
  // Any attribute is accepted and none is kept.
  return as<Env>(env, SQL_HANDLE_ENV) ? SQL_SUCCESS : SQL_INVALID_HANDLE;
}

SQLRETURN SQLGetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER, SQLINTEGER* length) {
  if (!as<Env>(env, SQL_HANDLE_ENV)) return SQL_INVALID_HANDLE;
  // Reports ODBC 3 whatever version was set.
  if (value) *static_cast<SQLUINTEGER*>(value) = attribute == SQL_ATTR_ODBC_VERSION ? SQL_OV_ODBC3 : 0;
  if (length) *length = sizeof(SQLUINTEGER);
  return SQL_SUCCESS;
}

static SQLRETURN set_connect_attr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value) {
  Dbc* c = as<Dbc>(dbc, SQL_HANDLE_DBC);
  if (!c) return SQL_INVALID_HANDLE;
  c->diags.clear();
  if (attribute == SQL_ATTR_AUTOCOMMIT) {
    // The setting travels in the pointer itself; it is not an address to read from.
    c->autocommit = reinterpret_cast<SQLULEN>(value);
    Execution e;
    // Recorded in the same list as the statements, so a test can see where a transaction began
    // among them. Other attributes succeed without a trace.
    e.function = "SQLSetConnectAttr";
    e.text = c->autocommit == SQL_AUTOCOMMIT_OFF ? u"AUTOCOMMIT OFF" : u"AUTOCOMMIT ON";
    std::lock_guard g(recorder().lock);
    recorder().executions.push_back(std::move(e));
  }
  return SQL_SUCCESS;
}

static SQLRETURN get_connect_attr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER* length) {
  Dbc* c = as<Dbc>(dbc, SQL_HANDLE_DBC);
  if (!c) return SQL_INVALID_HANDLE;
  c->diags.clear();
  SQLUINTEGER v = 0;
  // Follows the connected flag alone, so a connection is alive from a successful connect until
  // SQLDisconnect.
  if (attribute == SQL_ATTR_CONNECTION_DEAD) v = c->connected ? SQL_CD_FALSE : SQL_CD_TRUE;
  if (attribute == SQL_ATTR_AUTOCOMMIT) v = static_cast<SQLUINTEGER>(c->autocommit);
  if (value) *static_cast<SQLUINTEGER*>(value) = v;
  if (length) *length = sizeof v;
  return SQL_SUCCESS;
}

// The attributes are handled as numbers, so the narrow and the wide entry points can share one
// function.
SQLRETURN SQLSetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
  return set_connect_attr(dbc, attribute, value);
}
SQLRETURN SQLSetConnectAttrW(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
  return set_connect_attr(dbc, attribute, value);
}
SQLRETURN SQLGetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER, SQLINTEGER* length) {
  return get_connect_attr(dbc, attribute, value, length);
}
SQLRETURN SQLGetConnectAttrW(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER, SQLINTEGER* length) {
  return get_connect_attr(dbc, attribute, value, length);
}

static SQLRETURN get_stmt_attr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER* length) {
  Stmt* s = as<Stmt>(stmt, SQL_HANDLE_STMT);
  if (!s) return SQL_INVALID_HANDLE;
  s->diags.clear();
  if (!value) return SQL_SUCCESS;
  switch (attribute) {
    // The addresses stay the same for the life of the statement.
    case SQL_ATTR_APP_ROW_DESC: *static_cast<SQLPOINTER*>(value) = &s->descs[0]; break;
    case SQL_ATTR_APP_PARAM_DESC: *static_cast<SQLPOINTER*>(value) = &s->descs[1]; break;
    case SQL_ATTR_IMP_ROW_DESC: *static_cast<SQLPOINTER*>(value) = &s->descs[2]; break;
    case SQL_ATTR_IMP_PARAM_DESC: *static_cast<SQLPOINTER*>(value) = &s->descs[3]; break;
    // Settings are not kept, so every other attribute reads as 0, even after it was set.
    default: *static_cast<SQLULEN*>(value) = 0; break;
  }
  if (length) *length = sizeof(SQLPOINTER);
  return SQL_SUCCESS;
}

SQLRETURN SQLGetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER, SQLINTEGER* length) {
  return get_stmt_attr(stmt, attribute, value, length);
}
SQLRETURN SQLGetStmtAttrW(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER, SQLINTEGER* length) {
  return get_stmt_attr(stmt, attribute, value, length);
}
SQLRETURN SQLSetStmtAttr(SQLHSTMT stmt, SQLINTEGER, SQLPOINTER, SQLINTEGER) {
  return as<Stmt>(stmt, SQL_HANDLE_STMT) ? SQL_SUCCESS : SQL_INVALID_HANDLE;
}
SQLRETURN SQLSetStmtAttrW(SQLHSTMT stmt, SQLINTEGER, SQLPOINTER, SQLINTEGER) {
  return as<Stmt>(stmt, SQL_HANDLE_STMT) ? SQL_SUCCESS : SQL_INVALID_HANDLE;
}

SQLRETURN SQLGetInfo(SQLHDBC dbc, SQLUSMALLINT info, SQLPOINTER out, SQLSMALLINT max, SQLSMALLINT* length) {
  return get_info(dbc, info, out, max, length, false);
}
SQLRETURN SQLGetInfoW(SQLHDBC dbc, SQLUSMALLINT info, SQLPOINTER out, SQLSMALLINT max, SQLSMALLINT* length) {
  return get_info(dbc, info, out, max, length, true);
}

// ---- connections

SQLRETURN SQLDriverConnectW(SQLHDBC dbc, SQLHWND, SQLWCHAR* in, SQLSMALLINT in_length, SQLWCHAR* out, SQLSMALLINT max,
                            SQLSMALLINT* length, SQLUSMALLINT) {
  // The size of the output buffer is in characters here; connect doubles it for the wide form.
  return connect(dbc, text_of(in, in_length), out, max, length, true);
}

SQLRETURN SQLDriverConnect(SQLHDBC dbc, SQLHWND, SQLCHAR* in, SQLSMALLINT in_length, SQLCHAR* out, SQLSMALLINT max,
                           SQLSMALLINT* length, SQLUSMALLINT) {
  const char* p = reinterpret_cast<const char*>(in);
  // A missing string becomes an empty one; otherwise the length is honoured, unless it says that
  // the text ends in a zero.
  const std::string narrow = !p ? std::string() : in_length == SQL_NTS ? std::string(p) : std::string(p, in_length);
  return connect(dbc, ascii16(narrow), out, max, length, false);
}

SQLRETURN SQLDisconnect(SQLHDBC dbc) {
  Dbc* c = as<Dbc>(dbc, SQL_HANDLE_DBC);
  if (!c) return SQL_INVALID_HANDLE;
  c->diags.clear();
  // Makes a second disconnect harmless to the count.
  if (c->connected) {
    std::lock_guard g(recorder().lock);
    --recorder().open_connections;
  }
  c->connected = false;
  return SQL_SUCCESS;
}

SQLRETURN SQLEndTran(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion) {
  auto* h = static_cast<Handle*>(handle);
  if (!h || h->type != type) return SQL_INVALID_HANDLE;
  h->diags.clear();
  Execution e;
  e.function = "SQLEndTran";
  // Only noted: no scripted answer or earlier recording is undone by a rollback. Any completion
  // other than a commit is written down as a rollback.
  e.text = completion == SQL_COMMIT ? u"COMMIT" : u"ROLLBACK";
  std::lock_guard g(recorder().lock);
  recorder().executions.push_back(std::move(e));
  return SQL_SUCCESS;
}

// ---- statements

SQLRETURN SQLPrepareW(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length) {
  Stmt* s = as<Stmt>(stmt, SQL_HANDLE_STMT);
  if (!s) return SQL_INVALID_HANDLE;
  s->diags.clear();
  // Preparing ends the results that were being read, but leaves the bound parameters in place.
  close_cursor(s);
  s->prepared = text_of(text, length);
  Execution e;
  // The preparation is an entry of its own, without parameters. One prepare followed by two
  // executions leaves three entries. The answer is chosen only when the statement is executed.
  e.function = "SQLPrepareW";
  e.text = s->prepared;
  std::lock_guard g(recorder().lock);
  recorder().executions.push_back(std::move(e));
  return SQL_SUCCESS;
}

SQLRETURN SQLExecute(SQLHSTMT stmt) {
  Stmt* s = as<Stmt>(stmt, SQL_HANDLE_STMT);
  if (!s) return SQL_INVALID_HANDLE;
  s->diags.clear();
  // Each execution uses the same text again but reads the bound buffers anew.
  return run(s, "SQLExecute", s->prepared);
}

SQLRETURN SQLExecDirectW(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length) {
  Stmt* s = as<Stmt>(stmt, SQL_HANDLE_STMT);
  if (!s) return SQL_INVALID_HANDLE;
  s->diags.clear();
  return run(s, "SQLExecDirectW", text_of(text, length));
}

SQLRETURN SQLBindParameter(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT io, SQLSMALLINT c_type, SQLSMALLINT sql_type,
                           SQLULEN size, SQLSMALLINT digits, SQLPOINTER data, SQLLEN buffer_length, SQLLEN* indicator) {
  Stmt* s = as<Stmt>(stmt, SQL_HANDLE_STMT);
  if (!s) return SQL_INVALID_HANDLE;
  s->diags.clear();
  if (number == 0) {
    add_diag(s, u"07009", u"Invalid descriptor index");
    return SQL_ERROR;
  }
  Binding b{io, c_type, sql_type, digits, size, data, buffer_length, indicator};
  // Binding a number again replaces the old binding, which keeps each number unique in the list
  // and lets a prepared statement take new buffers.
  for (auto& [n, existing] : s->params)
    if (n == number) return existing = b, SQL_SUCCESS;
  s->params.emplace_back(number, b);
  return SQL_SUCCESS;
}

SQLRETURN SQLMoreResults(SQLHSTMT stmt) {
  Stmt* s = as<Stmt>(stmt, SQL_HANDLE_STMT);
  if (!s) return SQL_INVALID_HANDLE;
  s->diags.clear();
  // Once the results have been used up or closed, further calls change nothing in the recording.
  if (!s->open) return SQL_NO_DATA;
  ++s->result;
  {
    std::lock_guard g(recorder().lock);
    Execution& e = recorder().executions.at(s->execution);
    // The step past the last result counts too: with two results the second call brings the count
    // to 2 and marks the execution as read to the end.
    ++e.results_passed;
    if (s->result >= s->answer.results.size()) e.read_to_end = true;
  }
  if (s->result >= s->answer.results.size()) {
    // Only now does the return value arrive, so a client that stops reading early never sees it.
    deliver_return_value(s);
    close_cursor(s);
    return SQL_NO_DATA;
  }
  // A failing result gives SQL_ERROR but stays current, so the next call moves on to the result
  // after it.
  return enter_result(s);
}

SQLRETURN SQLNumResultCols(SQLHSTMT stmt, SQLSMALLINT* count) {
  Stmt* s = as<Stmt>(stmt, SQL_HANDLE_STMT);
  if (!s) return SQL_INVALID_HANDLE;
  s->diags.clear();
  const Result* r = current(s);
  // 0 columns marks a result without rows. A result that fails as a whole shows none either, while
  // one that fails at a later row still shows its columns.
  if (count) *count = r && (r->error_state.empty() || r->failing_row) ? static_cast<SQLSMALLINT>(r->columns.size()) : 0;
  return SQL_SUCCESS;
}

SQLRETURN SQLRowCount(SQLHSTMT stmt, SQLLEN* count) {
  Stmt* s = as<Stmt>(stmt, SQL_HANDLE_STMT);
  if (!s) return SQL_INVALID_HANDLE;
  s->diags.clear();
  const Result* r = current(s);
  // -1 says that no count is available.
  if (count) *count = r ? static_cast<SQLLEN>(r->rows_affected) : -1;
  return SQL_SUCCESS;
}

SQLRETURN SQLDescribeColW(SQLHSTMT stmt, SQLUSMALLINT column, SQLWCHAR* name, SQLSMALLINT max, SQLSMALLINT* length,
                          SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits, SQLSMALLINT* nullable) {
  Stmt* s = as<Stmt>(stmt, SQL_HANDLE_STMT);
  if (!s) return SQL_INVALID_HANDLE;
  s->diags.clear();
  const Result* r = current(s);
  if (!r || column < 1 || column > r->columns.size()) {
    add_diag(s, u"07009", u"Invalid descriptor index");
    return SQL_ERROR;
  }
  // Columns count from 1 for the caller and from 0 in the script.
  const Column& c = r->columns[column - 1u];
  SQLSMALLINT bytes = 0;
  const SQLRETURN rc = put_string(s, c.name, name, max * 2, true, &bytes, nullptr);
  if (length) *length = static_cast<SQLSMALLINT>(bytes / 2);
  if (type) *type = c.sql_type;
  // Fixed figures chosen by type; they say nothing about the lengths of the scripted values.
  if (size) *size = c.sql_type == SQL_WVARCHAR ? 4000 : 38;
  if (digits) *digits = 0;
  if (nullable) *nullable = SQL_NULLABLE;
  return rc;
}

SQLRETURN SQLFetch(SQLHSTMT stmt) {
  Stmt* s = as<Stmt>(stmt, SQL_HANDLE_STMT);
  if (!s) return SQL_INVALID_HANDLE;
  s->diags.clear();
  const Result* r = current(s);
  // A result without columns has no cursor, so fetching from it is an error and not merely the end
  // of the data.
  if (!r || r->columns.empty()) {
    add_diag(s, u"24000", u"Invalid cursor state");
    return SQL_ERROR;
  }
  // A new row starts its columns afresh, even when the same column is read next.
  s->piece_column = 0;
  // With two rows the position goes -1, 0, 1 and then to 2, where it stays however often the
  // caller fetches again; SQLGetData rejects that position.
  if (static_cast<std::size_t>(s->row + 1) >= r->rows.size()) {
    s->row = static_cast<std::ptrdiff_t>(r->rows.size());
    return SQL_NO_DATA;
  }
  ++s->row;
  // The scripted row counts from 0 and must exist among the rows, because the end is tested first.
  // The position has already moved, so a further fetch goes on behind it.
  if (r->failing_row && static_cast<std::size_t>(s->row) == *r->failing_row) {
    add_diag(s, r->error_state, r->error_message);
    return SQL_ERROR;
  }
  return SQL_SUCCESS;
}

SQLRETURN SQLGetData(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER out, SQLLEN max,
                     SQLLEN* indicator) {
  Stmt* s = as<Stmt>(stmt, SQL_HANDLE_STMT);
  if (!s) return SQL_INVALID_HANDLE;
  s->diags.clear();
  const Result* r = current(s);
  if (!r || s->row < 0 || static_cast<std::size_t>(s->row) >= r->rows.size() || column < 1 ||
      column > r->columns.size()) {
    add_diag(s, u"07009", u"Invalid descriptor index");
    return SQL_ERROR;
  }
  // Each scripted row needs a cell for every column of its result.
  const auto& cell = r->rows[static_cast<std::size_t>(s->row)].at(column - 1u);
  // An empty cell is NULL: only the indicator says so, and the output buffer is left alone.
  if (!cell) {
    if (indicator) *indicator = SQL_NULL_DATA;
    return SQL_SUCCESS;
  }
  const std::string narrow = ascii8(*cell);
  switch (c_type) {
    case SQL_C_SBIGINT:
    case SQL_C_DOUBLE: {
      char* end = nullptr;
      const double d = std::strtod(narrow.c_str(), &end);
      // The whole text must be a number: 12x stops the conversion at the x and fails, and so does
      // an empty text.
      if (narrow.empty() || *end != 0) {
        add_diag(s, u"22018", u"Invalid character value for the conversion");
        return SQL_ERROR;
      }
      // Whole numbers pass through a double too, so they are exact up to 2 to the power of 53 and
      // a fraction is dropped: 12.7 gives 12.
      if (c_type == SQL_C_SBIGINT) *static_cast<int64_t*>(out) = static_cast<int64_t>(d);
      else *static_cast<double*>(out) = d;
      if (indicator) *indicator = 8;
      return SQL_SUCCESS;
    }
    case SQL_C_TYPE_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT t{};
      unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
      int year = 0;
      // The date alone is enough: 1970-03-04 fills three fields and the time stays at midnight.
      if (std::sscanf(narrow.c_str(), "%d-%u-%u %u:%u:%u.%u", &year, &month, &day, &hour, &minute, &second, &ms) < 3) {
        add_diag(s, u"22018", u"Invalid character value for the conversion");
        return SQL_ERROR;
      }
      // The digits after the point are taken as whole milliseconds, so a cell must write three of
      // them: .890 becomes 890000000 billionths.
      t = SQL_TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(year), static_cast<SQLUSMALLINT>(month),
                               static_cast<SQLUSMALLINT>(day),  static_cast<SQLUSMALLINT>(hour),
                               static_cast<SQLUSMALLINT>(minute), static_cast<SQLUSMALLINT>(second),
                               ms * 1000000u};
      *static_cast<SQL_TIMESTAMP_STRUCT*>(out) = t;
      if (indicator) *indicator = sizeof t;
      return SQL_SUCCESS;
    }
    case SQL_C_WCHAR: {
      // read in pieces: each call goes on where the last stopped
      if (s->piece_column != column) s->piece_column = column, s->piece_offset = 0;
      // With a buffer of 8 bytes, Leeds arrives as Lee with a warning and the indicator at 10,
      // then as ds with the indicator at 4, and the third call gives SQL_NO_DATA.
      const std::u16string& v = *cell;
      // The second condition lets an empty text through once, as a success of length 0.
      if (s->piece_offset >= v.size() && s->piece_offset > 0) return SQL_NO_DATA;
      const std::size_t left = v.size() - s->piece_offset;
      // What is left before this piece is copied, in bytes, and not the size of the piece.
      if (indicator) *indicator = static_cast<SQLLEN>(left * 2);
      // One character of the buffer is kept for the terminator; a buffer too small even for that
      // gets only the length.
      const std::size_t room = max >= 2 ? static_cast<std::size_t>(max) / 2 - 1 : 0;
      const std::size_t n = std::min(left, room);
      if (out && max >= 2) {
        std::memcpy(out, v.data() + s->piece_offset, n * 2);
        static_cast<char16_t*>(out)[n] = 0;
      }
      s->piece_offset += n;
      if (n < left) {
        add_diag(s, u"01004", u"String data, right truncated");
        return SQL_SUCCESS_WITH_INFO;
      }
      if (s->piece_offset == 0) s->piece_offset = 1;  // an empty text was read: the next call has no data
      return SQL_SUCCESS;
    }
    // Cells can be read as 64-bit integers, doubles, timestamps and wide text only.
    default:
      add_diag(s, u"HYC00", u"Optional feature not implemented");
      return SQL_ERROR;
  }
}

// ---- diagnostics

SQLRETURN SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLWCHAR* state, SQLINTEGER* native,
                         SQLWCHAR* message, SQLSMALLINT max, SQLSMALLINT* length) {
  // Sizes are in characters here, for the message as well as for its length.
  return get_diag(type, handle, record, state, native, message, max, length, true);
}

SQLRETURN SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* state, SQLINTEGER* native,
                        SQLCHAR* message, SQLSMALLINT max, SQLSMALLINT* length) {
  return get_diag(type, handle, record, state, native, message, max, length, false);
}

SQLRETURN SQLGetDiagFieldW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER out,
                           SQLSMALLINT, SQLSMALLINT* length) {
  auto* h = static_cast<Handle*>(handle);
  if (!h || h->type != type) return SQL_INVALID_HANDLE;
  // Record 0 is the header of the diagnostics; its count tells how many records can be read.
  if (record == 0 && field == SQL_DIAG_NUMBER) {
    if (out) *static_cast<SQLINTEGER*>(out) = static_cast<SQLINTEGER>(h->diags.size());
    if (length) *length = sizeof(SQLINTEGER);
    return SQL_SUCCESS;
  }
  if (record == 0 && field == SQL_DIAG_RETURNCODE) {
    if (out) *static_cast<SQLRETURN*>(out) = SQL_SUCCESS;
    return SQL_SUCCESS;
  }
  // The fields of single records are not offered here; SQLGetDiagRecW gives state and message.
  return SQL_NO_DATA;
}
