#include "platform/db/client.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

#include "platform/automation/error.h"
#include "platform/db/connection_string.h"
#include "platform/db/odbc/odbc_connection.h"
#include "platform/db/procedure_catalogue.h"
#include "platform/db/sqlite_connection.h"
#include "platform/db/sqlite_handle.h"
#include "platform/db/tsql_lexer.h"
#include "platform/text/text.h"

namespace brenmoor254::db {

namespace detail {
const std::vector<std::pair<std::string_view, std::string_view>>& schema_files();
}

using automation::Error;
namespace errnum = automation::errnum;

namespace {

// Chunks of a schema file separated by lines holding only GO.
std::vector<std::string> split_go(std::string_view text) {
  std::vector<std::string> out;
  std::string cur;
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t nl = text.find('\n', i);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(i, nl - i);
    std::string_view t = line;
    while (!t.empty() && (t.back() == '\r' || t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    if (detail::iequals_ascii(t, "go")) {
      out.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.append(line);
      cur += '\n';
    }
    i = nl + 1;
  }
  out.push_back(std::move(cur));
  return out;
}

bool is_procedure_definition(std::string_view chunk) {
  detail::LexResult lex = detail::tokenize(chunk);
  return lex.tokens.size() > 2 && lex.tokens[0].is("create") &&
         (lex.tokens[1].is("procedure") || lex.tokens[1].is("proc"));
}

void remove_database_files(const std::string& path) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix, ec);
}

}  // namespace

std::unique_ptr<Connection> open(std::u16string_view connection_string) {
  // pages open per statement with the same string: its database path is remembered
  thread_local std::u16string last_string;
  thread_local std::string last_path;
  if (!last_path.empty() && connection_string == last_string)
    return std::make_unique<detail::SqliteConnection>(last_path);
  const ConnectionString cs = ConnectionString::parse(connection_string);
  const auto driver = cs.get(u"Driver");
  // every other driver, a data source name or an OLE DB provider string goes to ODBC
  if (!driver || !(text::iequals(*driver, u"SQLite") || text::iequals(*driver, u"SQLite3")))
    return odbc::open(connection_string);
  auto database = cs.get(u"Database");
  if (!database) database = cs.get(u"Data Source");
  if (!database || database->empty())
    throw Error(errnum::DbConnection, u"No database file is named in the connection string.");
  auto conn = std::make_unique<detail::SqliteConnection>(text::to_utf8(*database));
  last_string.assign(connection_string);
  last_path = text::to_utf8(*database);
  return conn;
}

void create_database(const std::string& path, bool with_sample_data, bool overwrite) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec) && !overwrite)
    throw Error(58, text::u16("File already exists: " + path));
  detail::release_pool(&path);
  const std::string part = path + ".part";
  remove_database_files(part);
  {
    auto h = detail::SqliteHandle::open(part, /*create=*/true);
    h->exec_raw("BEGIN");  // one transaction: the file is written once
    for (const auto& [name, content] : detail::schema_files()) {
      if (!with_sample_data && name.find("sample") != std::string_view::npos) continue;
      for (const std::string& chunk : split_go(content)) {
        try {
          if (is_procedure_definition(chunk)) h->define_procedure(chunk, false);
          else if (chunk.find_first_not_of(" \t\r\n") != std::string::npos) h->exec_raw(chunk);
        } catch (const Error& e) {
          h.reset();
          remove_database_files(part);
          throw Error(e.number(), text::u16(std::string(name) + ": ") + e.description());
        }
      }
    }
    h->exec_raw("COMMIT");
  }
  remove_database_files(path);
  std::filesystem::rename(part, path, ec);
  if (ec) {
    remove_database_files(part);
    throw Error(errnum::DbConnection, text::u16("Cannot write the database file " + path + ": " + ec.message()));
  }
  // the emptied log of the new file lies beside it from the start, as a writer leaves it, so that
  // readers who may not write the folder can open it
  remove_database_files(part);
  detail::SqliteHandle::open(path)->exec_raw("SELECT 1 FROM sqlite_master LIMIT 1");
}

void release_thread_pool() {
  detail::release_pool();
  odbc::release_pool();
}

}  // namespace brenmoor254::db
