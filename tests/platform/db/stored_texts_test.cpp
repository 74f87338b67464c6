// What the engine stores: texts with any character in them, read back exactly; and a file that the
// sqlite3 shell reads and writes, whatever the engine has written into it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "host/page_script.h"
#include "platform/db/client.h"
#include "support/fixtures.h"
#include "support/process.h"

namespace brenmoor254::testing {
namespace {

class StoredTextsTest : public DatabaseTest {};

TEST_F(StoredTextsTest, ATextWithANulCharacterIsStoredAndReadBack) {
  SKIP_ON_POSTGRES("PostgreSQL texts cannot hold a NUL character");
  exec(u"INSERT INTO location (location_ref, address1) VALUES (1, 'a')");
  const std::u16string nul(1, u'\0');
  // the steps that failed ("unrecognized token", or an insert that returned 0), as a page script
  const std::string cs = u8(connection_string_);
  const std::string script = R"([{"sql": "SELECT 'a\u0000b' AS t", "connection": ")" + cs +
                             R"("}, {"sql": "UPDATE location SET address1 = 'x\u0000' WHERE location_ref = 1"},
      {"create": "brenmoor254.address", "as": "a"},
      {"call": "a", "member": "Connection", "args": [")" + cs + R"("]},
      {"call": "a", "member": "AddIndividual", "args": ["Mr", "A\u0000B", "Nul"]},
      {"sql": "SELECT count(*) FROM individual"}])";
  std::ostringstream out, err;
  EXPECT_EQ(host::run_script(script, out, err), 0) << err.str();
  std::istringstream lines(out.str());
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  ASSERT_EQ(got.size(), 6u) << out.str();
  for (const std::string& line : got) EXPECT_EQ(line.find("\"error\""), std::string::npos) << line;
  EXPECT_EQ(got[4].find("\"result\": {\"type\": \"Long\", \"value\": 0}"), std::string::npos) << got[4];
  EXPECT_NE(got[5].find("\"value\": 1}"), std::string::npos) << got[5];
  // the characters after the NUL are kept, in a result, a stored column and a class's insert
  EXPECT_EQ(scalar(u"SELECT 'a" + nul + u"b'"), u"a" + nul + u"b");
  EXPECT_EQ(scalar(u"SELECT address1 FROM location WHERE location_ref = 1"), u"x" + nul);
  EXPECT_EQ(scalar(u"SELECT forenames FROM individual"), u"A" + nul + u"B");
  EXPECT_EQ(scalar(u"SELECT count(*) FROM individual WHERE forenames = 'a" + nul + u"b'"), u"1");
}

// Runs SQL with the real sqlite3 shell on the file; its output and error text.
std::string shell(const std::string& path, const std::string& sql) {
  return run_process({"/usr/bin/sqlite3", "-batch", path, sql}).output;
}

class ShellTest : public SampleDatabaseTest {};

TEST_F(ShellTest, TheShellReadsAndWritesEveryTableTheEngineWrote) {
  SKIP_ON_POSTGRES("about the sqlite3 shell and the embedded file");
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/sqlite3")) << "scripts/install-deps installs the sqlite3 shell";
  // the engine writes through its own functions and collation, and makes a table and a view
  exec(u"INSERT INTO location (town, county) VALUES ('Éclair', 'Yorks'), ('York', NULL)");
  exec(u"UPDATE location SET county = upper(town) + '!' WHERE town = 'YORK '");
  exec(u"INSERT INTO individual (surname, date_of_birth) VALUES ('Ünal', '31/12/1999 23:59:59.999')");
  exec(u"CREATE TABLE site_notes (note_ref int IDENTITY PRIMARY KEY, note varchar(40) NOT NULL, written datetime "
       u"DEFAULT getdate(), done bit DEFAULT 0)");
  exec(u"INSERT INTO site_notes (note) VALUES ('first')");
  exec(u"CREATE VIEW note_view AS SELECT note, done FROM site_notes WHERE note LIKE 'f%' AND done = 0");
  EXPECT_EQ(u8(scalar(u"SELECT note FROM note_view")), "first");
  db::release_thread_pool();

  const std::string tables = shell(db_path_, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;");
  std::istringstream names(tables);
  int seen = 0;
  for (std::string t; std::getline(names, t);) {
    ++seen;
    // read every row, then write one (and undo it): indexes with their collations are used both ways
    const std::string read = shell(db_path_, "SELECT count(*) FROM \"" + t + "\";");
    EXPECT_EQ(read.find("Error"), std::string::npos) << t << ": " << read;
    const std::string write =
        shell(db_path_, "BEGIN; UPDATE \"" + t + "\" SET rowid = rowid; DELETE FROM \"" + t +
                            "\" WHERE rowid IN (SELECT rowid FROM \"" + t + "\" LIMIT 1); ROLLBACK;");
    EXPECT_EQ(write, "") << t;
  }
  EXPECT_GT(seen, 25) << tables;
  EXPECT_EQ(shell(db_path_, "SELECT county FROM location WHERE town = 'york' COLLATE NOCASE;"), "YORK!\n");
  EXPECT_EQ(shell(db_path_, "SELECT date_of_birth FROM individual WHERE surname = 'Ünal';"), "2000-01-01 00:00:00.000\n");
  EXPECT_EQ(shell(db_path_, "SELECT note, done FROM note_view; INSERT INTO site_notes (note) VALUES ('from the shell');"
                            "SELECT count(*) FROM site_notes WHERE written IS NOT NULL;"),
            "first|0\n2\n");
  // and the engine reads what the shell wrote
  EXPECT_EQ(u8(scalar(u"SELECT note FROM site_notes WHERE note_ref = 2")), "from the shell");
}

}  // namespace
}  // namespace brenmoor254::testing
