// The server schemas keep the embedded schema's tables and columns: PostgreSQL's as a real
// server answers for it, SQL Server's as its script declares them; and every engine has the
// same fourteen procedures.
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include "platform/db/client.h"
#include "support/fixtures.h"
#include "support/postgres_server.h"

namespace brenmoor254::testing {
namespace {

// table, column, SQL Server type name, declared length ("" when none), all in lower case
using ColumnSet = std::set<std::tuple<std::string, std::string, std::string, std::string>>;

ColumnSet columns_of(const std::u16string& connection_string) {
  ColumnSet out;
  auto rs = db::open(connection_string)
                ->execute(u"SELECT table_name, column_name, data_type, character_maximum_length "
                          u"FROM information_schema_columns");
  for (; !rs->eof(); rs->move_next()) {
    const Variant length = rs->value(3);
    out.emplace(text::to_utf8(text::lcase(automation::to_string(rs->value(std::size_t{0})))),
                text::to_utf8(text::lcase(automation::to_string(rs->value(1)))),
                text::to_utf8(text::lcase(automation::to_string(rs->value(2)))),
                length.is_null() ? "" : text::to_utf8(automation::to_string(length)));
  }
  return out;
}

std::set<std::string> procedures_of(const std::u16string& connection_string) {
  std::set<std::string> out;
  auto rs = db::open(connection_string)->execute(u"SELECT name FROM sys_procedures");
  for (; !rs->eof(); rs->move_next()) out.insert(text::to_utf8(text::lcase(automation::to_string(rs->value(std::size_t{0})))));
  return out;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The columns a T-SQL script's CREATE TABLE statements declare.
ColumnSet columns_declared(const std::string& script) {
  ColumnSet out;
  const std::regex table(R"(CREATE TABLE (\w+) \(([\s\S]*?)\n\);)");
  const std::regex column(R"(^\s+(\w+) (\w+)(?:\((\d+)(?:,\s*\d+)?\))?)");
  for (std::sregex_iterator t(script.begin(), script.end(), table), end; t != end; ++t) {
    std::istringstream lines((*t)[2].str());
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (!std::regex_search(line, m, column) || lower(m[1]) == "primary") continue;
      const std::string type = lower(m[2]);
      out.emplace(lower((*t)[1]), lower(m[1]), type, type.find("char") != std::string::npos ? m[3].str() : "");
    }
  }
  return out;
}

class ServerSchemas : public DatabaseTest {};

TEST_F(ServerSchemas, PostgreSQLHasTheEmbeddedTablesAndColumns) {
  const ColumnSet embedded = columns_of(connection_string_);
  ASSERT_TRUE(embedded.count({"location", "town", "varchar", "100"}));
  ASSERT_TRUE(embedded.count({"individual", "date_of_birth", "datetime", ""}));
  PostgresDatabase pg;
  EXPECT_EQ(columns_of(pg.connection_string()), embedded);
  EXPECT_EQ(procedures_of(pg.connection_string()), procedures_of(connection_string_));
  db::release_thread_pool();
}

TEST_F(ServerSchemas, SqlServerDeclaresTheEmbeddedTablesAndColumns) {
  const std::string folder = std::string(BRENMOOR254_SOURCE_DIR) + "/schema/sqlserver/";
  EXPECT_EQ(columns_declared(read_file(folder + "10_tables.sql")), columns_of(connection_string_));
  std::set<std::string> declared;
  const std::string procedures = read_file(folder + "20_procedures.sql");
  const std::regex create(R"(CREATE PROCEDURE (\w+))");
  for (std::sregex_iterator p(procedures.begin(), procedures.end(), create), end; p != end; ++p)
    declared.insert(lower((*p)[1]));
  EXPECT_EQ(declared.size(), 14u);
  EXPECT_EQ(declared, procedures_of(connection_string_));
}

TEST_F(ServerSchemas, PostgreSQLComparesTextsAsSqlServerDoesAndKeysFollowExplicitOnes) {
  PostgresDatabase pg;
  pq_query(pg.libpq(), "INSERT INTO location (location_ref, town) VALUES (5, 'Leeds'), (6, 'Éclair'), (7, 'eclair')");
  // without regard to case, with regard to accents; LIKE through the deterministic ICU collation
  EXPECT_EQ(pq_query(pg.libpq(), "SELECT location_ref FROM location WHERE town = 'LEEDS'"),
            (std::vector<std::vector<std::string>>{{"5"}}));
  EXPECT_EQ(pq_query(pg.libpq(), "SELECT location_ref FROM location WHERE town = 'ECLAIR'"),
            (std::vector<std::vector<std::string>>{{"7"}}));
  EXPECT_THROW(pq_query(pg.libpq(), "SELECT 1 FROM location WHERE town LIKE 'Le%'"), std::runtime_error);
  EXPECT_EQ(pq_query(pg.libpq(), "SELECT location_ref FROM location WHERE town COLLATE \"und-x-icu\" ILIKE 'éc%'"),
            (std::vector<std::vector<std::string>>{{"6"}}));
  // a key left out is one more than the highest, also after keys given explicitly
  EXPECT_EQ(pq_query(pg.libpq(), "INSERT INTO location (town) VALUES ('York') RETURNING location_ref"),
            (std::vector<std::vector<std::string>>{{"8"}}));
}

}  // namespace
}  // namespace brenmoor254::testing
