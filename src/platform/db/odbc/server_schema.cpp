#include "platform/db/odbc/server_schema.h"

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "platform/automation/error.h"
#include "platform/db/client.h"
#include "platform/db/connection_string.h"
#include "platform/db/odbc/odbc_connection.h"
#include "platform/db/procedure_catalogue.h"
#include "platform/db/sql_datetime.h"
#include "platform/text/dates.h"
#include "platform/text/text.h"

namespace brenmoor254::db {
namespace detail {
const std::vector<std::pair<std::string_view, std::string_view>>& schema_files();
const std::vector<std::pair<std::string_view, std::string_view>>& postgresql_schema_files();
const std::vector<std::pair<std::string_view, std::string_view>>& sqlserver_schema_files();
}  // namespace detail

namespace odbc {

using automation::Error;
using automation::VarType;
namespace errnum = automation::errnum;

namespace {

// ---- scripts

bool is_go_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line.size() == 2 && (line[0] == 'g' || line[0] == 'G') && (line[1] == 'o' || line[1] == 'O');
}

bool blank_or_comments(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n') ++i;
    else if (s.substr(i, 2) == "--") i = std::min(s.size(), s.find('\n', i) == std::string_view::npos ? s.size() : s.find('\n', i));
    else return false;
  }
  return true;
}

// Batches of a T-SQL script: the text between lines that hold only GO.
std::vector<std::string> go_batches(std::string_view script) {
  std::vector<std::string> out(1);
  std::size_t i = 0;
  while (i < script.size()) {
    std::size_t nl = script.find('\n', i);
    if (nl == std::string_view::npos) nl = script.size();
    const std::string_view line = script.substr(i, nl - i);
    if (is_go_line(line)) out.emplace_back();
    else out.back().append(line).append("\n");
    i = nl + 1;
  }
  std::erase_if(out, [](const std::string& b) { return blank_or_comments(b); });
  return out;
}

// Statements of a PostgreSQL script: split at ";" outside quotes, dollar quotes and comments.
std::vector<std::string> sql_statements(std::string_view script) {
  std::vector<std::string> out;
  std::size_t start = 0, i = 0;
  while (i < script.size()) {
    const char c = script[i];
    if (c == '\'' || c == '"') {
      const std::size_t end = script.find(c, i + 1);
      i = end == std::string_view::npos ? script.size() : end + 1;
    } else if (c == '-' && script.substr(i, 2) == "--") {
      const std::size_t end = script.find('\n', i);
      i = end == std::string_view::npos ? script.size() : end;
    } else if (c == '/' && script.substr(i, 2) == "/*") {
      const std::size_t end = script.find("*/", i + 2);
      i = end == std::string_view::npos ? script.size() : end + 2;
    } else if (c == '$') {
      const std::size_t close = script.find('$', i + 1);
      const std::string_view tag = close == std::string_view::npos ? "" : script.substr(i, close - i + 1);
      const bool is_tag = !tag.empty() && tag.find_first_of(" \t\r\n;'\"") == std::string_view::npos;
      if (!is_tag) {
        ++i;
        continue;
      }
      const std::size_t end = script.find(tag, close + 1);
      i = end == std::string_view::npos ? script.size() : end + tag.size();
    } else if (c == ';') {
      out.emplace_back(script.substr(start, i - start));
      start = ++i;
    } else {
      ++i;
    }
  }
  out.emplace_back(script.substr(start));
  std::erase_if(out, [](const std::string& s) { return blank_or_comments(s); });
  return out;
}

void run(Handle& h, const std::string& sql, std::string_view where) {
  Statement st = h.statement();
  try {
    read_batch(st, st.execute_direct(text::from_utf8(sql)));
  } catch (const Error& e) {
    throw Error(e.number(), text::from_utf8(std::string(where) + ": ") + e.description());
  }
}

bool has_component_tables(Handle& h) {
  Statement st = h.statement();
  auto rows = read_batch(
      st, st.execute_direct(u"SELECT count(*) FROM information_schema.tables WHERE lower(table_name) = 'location'"));
  return !rows->eof() && automation::to_long(rows->value(std::size_t{0})) > 0;
}

std::string_view file_named(const std::vector<std::pair<std::string_view, std::string_view>>& files,
                            std::string_view name) {
  for (const auto& [n, content] : files)
    if (n == name) return content;
  return {};
}

// The procedure definitions as catalogue rows (name, parameters, body), as the embedded engine
// stores them.
void fill_procedure_catalogue(Handle& h) {
  Statement insert = h.prepare(u"INSERT INTO sys_procedures (name, parameters, body) VALUES (?, ?, ?)");
  for (const std::string& chunk : go_batches(file_named(detail::schema_files(), "20_procedures.sql"))) {
    std::string error;
    const auto def = detail::parse_procedure_definition(chunk, error);
    if (!def) throw Error(errnum::DbStatement, text::from_utf8("20_procedures.sql: " + error));
    insert.bind(0, Variant(text::from_utf8(def->name)));
    insert.bind(1, Variant(text::from_utf8(def->parameters)));
    insert.bind(2, Variant(text::from_utf8(def->body)));
    insert.execute();
  }
}

void create_schema(Handle& h) {
  if (has_component_tables(h))
    throw Error(errnum::DbStatement, u"The database already has the component's tables (location, ...).");
  h.begin();
  try {
    if (h.dialect() == Dialect::PostgreSQL) {
      for (const auto& [name, content] : detail::postgresql_schema_files())
        for (const std::string& statement : sql_statements(content)) run(h, statement, name);
      fill_procedure_catalogue(h);
    } else if (h.dialect() == Dialect::SqlServer) {
      for (const auto& [name, content] : detail::sqlserver_schema_files())
        for (const std::string& batch : go_batches(content)) run(h, batch, name);
    } else {
      throw Error(errnum::DbStatement, u"The component's schema is written for SQL Server and PostgreSQL only.");
    }
    h.commit();
  } catch (...) {
    if (h.in_transaction()) h.rollback();
    throw;
  }
}

// ---- the two sides of a copy

bool is_identifier(std::u16string_view name) {
  if (name.empty() || name.size() > 128 || (name[0] >= u'0' && name[0] <= u'9')) return false;
  for (char16_t c : name)
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_')) return false;
  return true;
}

std::u16string checked_name(std::u16string name) {
  if (!is_identifier(name)) throw Error(errnum::DbStatement, u"Cannot copy a table or column named '" + name + u"'.");
  return name;
}

struct Column {
  std::u16string name;
  bool is_datetime = false;
};

class Side {
 public:
  virtual ~Side() = default;
  virtual std::vector<std::u16string> tables() = 0;
  virtual std::vector<Column> columns(const std::u16string& table) = 0;
  virtual int64_t count(const std::u16string& table) = 0;
  virtual void read(const std::u16string& table, const std::vector<Column>& columns,
                    const std::function<void(const std::vector<Variant>&)>& row) = 0;
  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
  virtual void remove_rows(const std::u16string& table) = 0;
  virtual void start_insert(const std::u16string& table, const std::vector<Column>& columns) = 0;
  virtual void insert(const std::vector<Variant>& values) = 0;
  virtual void end_insert(const std::u16string& table) = 0;
  // SQL Server keeps its procedures as real procedures, not in a catalogue table.
  virtual bool has_real_procedures() { return false; }
};

std::u16string select_list(const std::vector<Column>& columns) {
  std::u16string s;
  for (const Column& c : columns) s += (s.empty() ? u"" : u", ") + c.name;
  return s;
}

std::u16string insert_text(const std::u16string& table, const std::vector<Column>& columns) {
  std::u16string marks;
  for (std::size_t i = 0; i < columns.size(); ++i) marks += i ? u", ?" : u"?";
  return u"INSERT INTO " + table + u" (" + select_list(columns) + u") VALUES (" + marks + u")";
}

class FileSide : public Side {
 public:
  explicit FileSide(const std::string& path) {
    if (!std::filesystem::exists(path))
      throw Error(errnum::DbConnection, text::from_utf8("The database file " + path + " does not exist."));
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      const std::string m = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw Error(errnum::DbConnection, text::from_utf8("Cannot open " + path + ": " + m));
    }
    sqlite3_busy_timeout(db_, 30000);
  }
  ~FileSide() override {
    if (insert_) sqlite3_finalize(insert_);
    if (db_) sqlite3_close(db_);
  }

  std::vector<std::u16string> tables() override {
    std::vector<std::u16string> out;
    query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY rowid",
          [&](sqlite3_stmt* s) { out.push_back(text::from_utf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)))); });
    return out;
  }

  std::vector<Column> columns(const std::u16string& table) override {
    std::vector<Column> out;
    query("SELECT name, lower(type) FROM pragma_table_info('" + text::to_utf8(checked_name(table)) + "') ORDER BY cid",
          [&](sqlite3_stmt* s) {
            const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
            out.push_back(Column{text::from_utf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))),
                                 type && std::string_view(type).starts_with("datetime")});
          });
    return out;
  }

  int64_t count(const std::u16string& table) override {
    int64_t n = 0;
    query("SELECT count(*) FROM " + text::to_utf8(checked_name(table)), [&](sqlite3_stmt* s) { n = sqlite3_column_int64(s, 0); });
    return n;
  }

  void read(const std::u16string& table, const std::vector<Column>& columns,
            const std::function<void(const std::vector<Variant>&)>& row) override {
    std::vector<Variant> values(columns.size());
    query("SELECT " + text::to_utf8(select_list(columns)) + " FROM " + text::to_utf8(checked_name(table)),
          [&](sqlite3_stmt* s) {
            for (std::size_t i = 0; i < columns.size(); ++i) values[i] = value(s, static_cast<int>(i), columns[i]);
            row(values);
          });
  }

  void begin() override { exec("BEGIN IMMEDIATE"); }
  void commit() override { exec("COMMIT"); }
  void rollback() override { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }
  void remove_rows(const std::u16string& table) override { exec("DELETE FROM " + text::to_utf8(checked_name(table))); }

  void start_insert(const std::u16string& table, const std::vector<Column>& columns) override {
    if (insert_) sqlite3_finalize(insert_);
    insert_ = nullptr;
    const std::string sql = text::to_utf8(insert_text(checked_name(table), columns));
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &insert_, nullptr) != SQLITE_OK) fail();
  }

  void insert(const std::vector<Variant>& values) override {
    sqlite3_reset(insert_);
    for (std::size_t i = 0; i < values.size(); ++i) bind(static_cast<int>(i + 1), values[i]);
    if (sqlite3_step(insert_) != SQLITE_DONE) fail();
  }

  void end_insert(const std::u16string&) override {
    sqlite3_finalize(insert_);
    insert_ = nullptr;
  }

 private:
  [[noreturn]] void fail() {
    const int code = sqlite3_errcode(db_) & 0xff;
    throw Error(code == SQLITE_CONSTRAINT ? errnum::DbConstraint : errnum::DbStatement,
                text::from_utf8(sqlite3_errmsg(db_)));
  }

  void exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail();
  }

  void query(const std::string& sql, const std::function<void(sqlite3_stmt*)>& each) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) fail();
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(s, sqlite3_finalize);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) each(s);
    if (rc != SQLITE_DONE) fail();
  }

  static Variant value(sqlite3_stmt* s, int i, const Column& c) {
    switch (sqlite3_column_type(s, i)) {
      case SQLITE_NULL: return Variant::null();
      case SQLITE_INTEGER: {
        const int64_t v = sqlite3_column_int64(s, i);
        if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int32_t>(v));
        return Variant(static_cast<double>(v));
      }
      case SQLITE_FLOAT: return Variant(sqlite3_column_double(s, i));
      default: break;
    }
    const std::string t(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                        static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
    if (c.is_datetime)
      if (auto p = detail::parse_iso_datetime(t))
        return Variant(text::make_date({p->year, p->month, p->day, p->hour, p->minute, p->second, p->millisecond}));
    return Variant(text::from_utf8(t));
  }

  void bind(int i, const Variant& v) {
    switch (v.type()) {
      case VarType::Empty:
      case VarType::Null:
      case VarType::Missing: sqlite3_bind_null(insert_, i); return;
      case VarType::Boolean: sqlite3_bind_int(insert_, i, v.as_bool() ? 1 : 0); return;
      case VarType::Byte:
      case VarType::Integer:
      case VarType::Long: sqlite3_bind_int64(insert_, i, automation::to_long(v)); return;
      case VarType::Double: {
        const double d = v.as_double();
        if (d == static_cast<double>(static_cast<int64_t>(d)) && std::abs(d) < 9e15)
          sqlite3_bind_int64(insert_, i, static_cast<int64_t>(d));
        else
          sqlite3_bind_double(insert_, i, d);
        return;
      }
      case VarType::Date: {
        const std::string iso = text::to_utf8(text::format_iso(v.as_date()));
        sqlite3_bind_text(insert_, i, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
        return;
      }
      default: {
        const std::string t = text::to_utf8(automation::to_string(v));
        sqlite3_bind_text(insert_, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
      }
    }
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
};

class ServerSide : public Side {
 public:
  explicit ServerSide(std::u16string_view connection_string) : lease_(connection_string) {}
  Handle& handle() { return *lease_; }

  std::vector<std::u16string> tables() override {
    std::vector<std::u16string> out;
    each_row(u"SELECT table_name FROM information_schema.tables WHERE table_type = 'BASE TABLE' AND table_schema = " +
                 schema() + u" ORDER BY table_name",
             [&](Statement& st) { out.push_back(automation::to_string(st.value(0))); });
    return out;
  }

  std::vector<Column> columns(const std::u16string& table) override {
    std::vector<Column> out;
    each_row(u"SELECT column_name, data_type, domain_name FROM information_schema.columns WHERE table_schema = " +
                 schema() + u" AND table_name = '" + checked_name(table) + u"' ORDER BY ordinal_position",
             [&](Statement& st) {
               const std::u16string name = automation::to_string(st.value(0));
               const std::u16string type = text::lcase(automation::to_string(st.value(1)));
               const Variant domain = st.value(2);
               out.push_back(Column{name, text::contains(type, u"timestamp") || text::contains(type, u"datetime") ||
                                              (domain.is_string() && domain.as_string() == u"tsql_datetime")});
             });
    return out;
  }

  int64_t count(const std::u16string& table) override {
    int64_t n = 0;
    each_row(u"SELECT count(*) FROM " + checked_name(table),
             [&](Statement& st) { n = static_cast<int64_t>(automation::to_double(st.value(0))); });
    return n;
  }

  void read(const std::u16string& table, const std::vector<Column>& columns,
            const std::function<void(const std::vector<Variant>&)>& row) override {
    std::vector<Variant> values(columns.size());
    each_row(u"SELECT " + select_list(columns) + u" FROM " + checked_name(table), [&](Statement& st) {
      for (std::size_t i = 0; i < columns.size(); ++i) values[i] = st.value(i);
      row(values);
    });
  }

  bool has_real_procedures() override { return handle().dialect() == Dialect::SqlServer; }
  void begin() override { handle().begin(); }
  void commit() override { handle().commit(); }
  void rollback() override {
    if (handle().in_transaction()) handle().rollback();
  }
  void remove_rows(const std::u16string& table) override { exec(u"DELETE FROM " + checked_name(table)); }

  void start_insert(const std::u16string& table, const std::vector<Column>& columns) override {
    // SQL Server takes explicit identity keys only while IDENTITY_INSERT is on for the table
    identity_insert_ = handle().dialect() == Dialect::SqlServer && has_identity(table);
    if (identity_insert_) exec(u"SET IDENTITY_INSERT " + checked_name(table) + u" ON");
    insert_.emplace(handle().prepare(insert_text(checked_name(table), columns)));
  }

  void insert(const std::vector<Variant>& values) override {
    for (std::size_t i = 0; i < values.size(); ++i) insert_->bind(i, values[i]);
    insert_->execute();
  }

  void end_insert(const std::u16string& table) override {
    insert_.reset();
    if (identity_insert_) exec(u"SET IDENTITY_INSERT " + checked_name(table) + u" OFF");
    identity_insert_ = false;
  }

 private:
  std::u16string schema() const {
    return lease_->dialect() == Dialect::SqlServer ? u"SCHEMA_NAME()" : u"current_schema()";
  }

  bool has_identity(const std::u16string& table) {
    bool found = false;
    each_row(u"SELECT count(*) FROM sys.identity_columns WHERE object_id = OBJECT_ID('" + checked_name(table) + u"')",
             [&](Statement& st) { found = automation::to_long(st.value(0)) > 0; });
    return found;
  }

  void exec(const std::u16string& sql) {
    Statement st = handle().statement();
    read_batch(st, st.execute_direct(sql));
  }

  void each_row(const std::u16string& sql, const std::function<void(Statement&)>& each) {
    Statement st = handle().statement();
    if (st.execute_direct(sql) == Outcome::Failed) throw *st.error();
    while (st.fetch()) each(st);
  }

  Lease lease_;
  std::optional<Statement> insert_;
  bool identity_insert_ = false;
};

std::string file_path_of(std::u16string_view argument) {
  const ConnectionString cs = ConnectionString::parse(argument);
  if (const auto driver = cs.get(u"Driver"); driver && (text::iequals(*driver, u"SQLite") || text::iequals(*driver, u"SQLite3"))) {
    auto database = cs.get(u"Database");
    if (!database) database = cs.get(u"Data Source");
    return database ? text::to_utf8(*database) : std::string();
  }
  return text::to_utf8(argument);
}

std::unique_ptr<Side> side_for(std::u16string_view argument) {
  if (is_server_connection_string(argument)) return std::make_unique<ServerSide>(argument);
  return std::make_unique<FileSide>(file_path_of(argument));
}

const std::u16string* find_table(const std::vector<std::u16string>& tables, const std::u16string& name) {
  for (const auto& t : tables)
    if (text::iequals(t, name)) return &t;
  return nullptr;
}

// Copies one table in one transaction; returns the rows copied.
int64_t copy_table(Side& from, Side& to, const std::u16string& source_table, const std::u16string& target_table) {
  const std::vector<Column> source_columns = from.columns(source_table);
  const std::vector<Column> target_columns = to.columns(target_table);
  std::vector<Column> read_columns, write_columns;
  for (const Column& c : source_columns) {
    const Column* match = nullptr;
    for (const Column& t : target_columns)
      if (text::iequals(t.name, c.name)) match = &t;
    if (!match)
      throw Error(errnum::DbStatement, u"The target's table " + target_table + u" has no column " + c.name + u".");
    read_columns.push_back(c);
    write_columns.push_back(*match);
  }
  // the procedure catalogue of a new database is replaced by the source's; other tables must be empty
  const bool catalogue = text::iequals(source_table, u"sys_procedures");
  if (!catalogue && to.count(target_table) != 0)
    throw Error(errnum::DbStatement, u"The target's table " + target_table + u" is not empty.");
  int64_t rows = 0;
  to.begin();
  try {
    if (catalogue) to.remove_rows(target_table);
    to.start_insert(target_table, write_columns);
    from.read(source_table, read_columns, [&](const std::vector<Variant>& values) {
      to.insert(values);
      ++rows;
    });
    to.end_insert(target_table);
    to.commit();
  } catch (...) {
    to.rollback();
    throw;
  }
  return rows;
}

std::string temporary_file_name() {
  std::random_device rd;
  return (std::filesystem::temp_directory_path() /
          ("brenmoor254-sample-" + std::to_string(rd()) + std::to_string(rd()) + ".db"))
      .string();
}

}  // namespace

bool is_server_connection_string(std::u16string_view argument) {
  const ConnectionString cs = ConnectionString::parse(argument);
  if (cs.pairs().empty() || argument.find(u'=') == std::u16string_view::npos) return false;
  const auto driver = cs.get(u"Driver");
  if (driver) return !(text::iequals(*driver, u"SQLite") || text::iequals(*driver, u"SQLite3"));
  return cs.get(u"DSN") || cs.get(u"Provider") || cs.get(u"FILEDSN");
}

void create_server_database(std::u16string_view connection_string, bool with_sample_data) {
  {
    Lease lease(connection_string);
    create_schema(*lease);
  }
  if (!with_sample_data) return;
  const std::string sample = temporary_file_name();
  struct Remove {
    std::string path;
    ~Remove() {
      std::error_code ec;
      for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix, ec);
    }
  } remove{sample};
  create_database(sample, true);
  release_thread_pool();
  copy_database(text::from_utf8(sample), connection_string, nullptr);
}

void copy_database(std::u16string_view from, std::u16string_view to,
                   const std::function<void(const std::string& line)>& progress) {
  std::unique_ptr<Side> source = side_for(from);
  std::unique_ptr<Side> target = side_for(to);
  std::vector<std::u16string> target_tables = target->tables();
  if (!find_table(target_tables, u"location")) {
    auto* server = dynamic_cast<ServerSide*>(target.get());
    if (!server) throw Error(errnum::DbStatement, u"The target database has none of the component's tables.");
    create_schema(server->handle());
    target_tables = target->tables();
  }
  const std::vector<std::u16string> tables = source->tables();
  std::vector<std::pair<std::u16string, std::u16string>> copied;  // source name, target name
  for (const std::u16string& table : tables) {
    const std::u16string* target_table = find_table(target_tables, table);
    if (!target_table && text::iequals(table, u"sys_procedures") && target->has_real_procedures()) {
      if (progress) progress(text::to_utf8(table) + ": not copied (the server's own procedures stay)");
      continue;
    }
    if (!target_table) {
      throw Error(errnum::DbStatement, u"The target database has no table " + table + u".");
    }
    const int64_t rows = copy_table(*source, *target, table, *target_table);
    copied.emplace_back(table, *target_table);
    if (progress) progress(text::to_utf8(table) + ": " + std::to_string(rows) + " rows");
  }
  for (const auto& [source_table, target_table] : copied) {
    const int64_t a = source->count(source_table), b = target->count(target_table);
    if (a != b)
      throw Error(errnum::DbStatement, u"The copy of " + source_table + u" has " + text::decimal(b) + u" rows, not " +
                                           text::decimal(a) + u".");
  }
  if (progress) progress("copied " + std::to_string(copied.size()) + " tables; every row count matches");
}

}  // namespace odbc
}  // namespace brenmoor254::db
