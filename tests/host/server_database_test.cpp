// brenmoor254 init-db and copy-db with a server database: the demonstration database moved to a
// real PostgreSQL and back, compared with the sqlite3 shell.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/fixtures.h"
#include "support/postgres_server.h"

namespace brenmoor254::testing {
namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a shell command line; standard output and error apart.
Outcome shell(const std::string& command, const TempDir& dir) {
  const std::string err_file = dir.file("stderr.txt");
  Outcome o;
  FILE* p = popen((command + " 2>" + quoted(err_file)).c_str(), "r");
  if (!p) return o;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) o.out.append(buffer, n);
  const int status = pclose(p);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(err_file);
  std::stringstream ss;
  ss << in.rdbuf();
  o.err = ss.str();
  return o;
}

Outcome brenmoor254_command(const std::vector<std::string>& args, const TempDir& dir) {
  std::string line = quoted(std::string(BRENMOOR254_BINARY_DIR) + "/brenmoor254");
  for (const auto& a : args) line += " " + quoted(a);
  return shell(line, dir);
}

// Every row of every table of a file as the sqlite3 shell quotes it (types visible), sorted.
std::vector<std::string> dump(const std::string& file, const TempDir& dir) {
  const Outcome tables = shell("sqlite3 " + quoted(file) +
                                   " \"SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name\"",
                               dir);
  std::vector<std::string> out;
  std::istringstream names(tables.out);
  for (std::string table; std::getline(names, table);) {
    const Outcome rows = shell("sqlite3 -cmd '.mode quote' " + quoted(file) + " " + quoted("SELECT * FROM " + table), dir);
    std::istringstream lines(rows.out);
    for (std::string row; std::getline(lines, row);) out.push_back(table + ": " + row);
  }
  std::sort(out.begin(), out.end());
  return out;
}

class ServerDatabase : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(ServerDatabase, TheDemoDatabaseMovesToPostgreSQLAndBackUnchanged) {
  const std::string original = dir_.file("demo.db"), back = dir_.file("back.db");
  ASSERT_EQ(brenmoor254_command({"init-db", original, "--sample"}, dir_).status, 0);
  PostgresDatabase pg(false);  // empty: copy-db creates the schema
  const std::string server = text::to_utf8(pg.connection_string());

  const Outcome there = brenmoor254_command({"copy-db", original, server}, dir_);
  ASSERT_EQ(there.status, 0) << there.err;
  // one progress line per table, then the count check
  const Outcome tables = shell("sqlite3 " + quoted(original) +
                                   " \"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'\"",
                               dir_);
  std::istringstream names(tables.out);
  int table_count = 0;
  for (std::string table; std::getline(names, table); ++table_count) {
    const std::string rows = shell("sqlite3 " + quoted(original) + " " + quoted("SELECT count(*) FROM " + table), dir_).out;
    EXPECT_NE(there.out.find(table + ": " + rows.substr(0, rows.size() - 1) + " rows\n"), std::string::npos)
        << table << "\n" << there.out;
  }
  EXPECT_NE(there.out.find("copied " + std::to_string(table_count) + " tables; every row count matches"),
            std::string::npos)
      << there.out;

  // the server holds the rows, keys and dates as they were
  EXPECT_EQ(pq_query(pg.libpq(), "SELECT lookup_ref, to_char(valid_to, 'YYYY-MM-DD HH24:MI:SS.MS') FROM lookup "
                                 "WHERE valid_to IS NOT NULL"),
            (std::vector<std::vector<std::string>>{{"6", "1992-04-27 00:00:00.000"}}));
  const std::string highest = pq_query(pg.libpq(), "SELECT max(individual_ref) FROM individual")[0][0];
  EXPECT_EQ(pq_query(pg.libpq(), "INSERT INTO individual (surname) VALUES ('New') RETURNING individual_ref")[0][0],
            std::to_string(std::stoi(highest) + 1));
  pq_query(pg.libpq(), "DELETE FROM individual WHERE surname = 'New'");

  ASSERT_EQ(brenmoor254_command({"init-db", back}, dir_).status, 0);
  const Outcome home = brenmoor254_command({"copy-db", server, back}, dir_);
  ASSERT_EQ(home.status, 0) << home.err;
  const std::vector<std::string> before = dump(original, dir_), after = dump(back, dir_);
  EXPECT_GT(before.size(), 100u);
  EXPECT_EQ(after, before);
}

TEST_F(ServerDatabase, InitDbCreatesTheSchemaOnceWithTheSampleData) {
  PostgresDatabase pg(false);
  const std::string server = text::to_utf8(pg.connection_string());
  const Outcome made = brenmoor254_command({"init-db", server, "--sample"}, dir_);
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string file = dir_.file("sample.db");
  ASSERT_EQ(brenmoor254_command({"init-db", file, "--sample"}, dir_).status, 0);
  for (const std::string table : {"individual", "lookup", "web_text", "Report", "sys_procedures"}) {
    const std::string rows = shell("sqlite3 " + quoted(file) + " " + quoted("SELECT count(*) FROM " + table), dir_).out;
    EXPECT_EQ(pq_query(pg.libpq(), "SELECT count(*) FROM " + table)[0][0] + "\n", rows) << table;
  }
  const Outcome again = brenmoor254_command({"init-db", server}, dir_);
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("already has the component's tables"), std::string::npos) << again.err;
}

TEST_F(ServerDatabase, CopyDbRefusesATargetWithRowsOrALoginThatFails) {
  const std::string file = dir_.file("demo.db");
  ASSERT_EQ(brenmoor254_command({"init-db", file, "--sample"}, dir_).status, 0);
  PostgresDatabase pg;  // the schema, no rows
  pq_query(pg.libpq(), "INSERT INTO location (location_ref, town) VALUES (1, 'Kept')");
  const Outcome full = brenmoor254_command({"copy-db", file, text::to_utf8(pg.connection_string())}, dir_);
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("is not empty"), std::string::npos) << full.err;
  EXPECT_EQ(pq_query(pg.libpq(), "SELECT town FROM location"), (std::vector<std::vector<std::string>>{{"Kept"}}));

  const std::string wrong = "Driver=PostgreSQL;Servername=" + postgres().socket_dir + ";Port=5432;Database=" +
                            pg.name() + ";Uid=web;Pwd=not-the-Pw-7731;";
  const Outcome refused = brenmoor254_command({"copy-db", file, wrong}, dir_);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("password authentication failed"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.err.find("not-the-Pw-7731"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.out.find("not-the-Pw-7731"), std::string::npos) << refused.out;
}

}  // namespace
}  // namespace brenmoor254::testing
