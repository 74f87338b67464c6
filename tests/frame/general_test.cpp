// Quoting, the four statement runners and the T-SQL the component sends, on the embedded engine.
#include <gtest/gtest.h>

#include "frame/general.h"
#include "platform/db/client.h"
#include "support/fixtures.h"

namespace brenmoor254::testing {
namespace {

using namespace frame;
using automation::VarType;
namespace errnum = automation::errnum;

TEST(QuoteSql, DoublesApostrophesOnly) {
  EXPECT_EQ(QuoteSql(u"O'Brien"), u"O''Brien");
  EXPECT_EQ(QuoteSql(u"''"), u"''''");
  EXPECT_EQ(QuoteSql(u""), u"");
  EXPECT_EQ(QuoteSql(u"100% [x]\r\n"), u"100% [x]\r\n");
}

TEST(HelperClass, SqlAndDisplayFormsRoundTrip) {
  ObjectRef h = create(u"brenmoor254.Helper");
  Variant sql = call(h, u"returnSQLFriendlyString", u"O'Brien's");
  EXPECT_EQ(to_string(sql), u"O''Brien''s");
  EXPECT_EQ(to_string(call(h, u"returnDisplayFriendlyStringFromSQL", sql)), u"O'Brien's");
  EXPECT_EQ(to_string(call(h, u"returnDisplayFriendlyStringFromSQL", u"'''")), u"''");
}

class Runners : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    exec(u"INSERT INTO location (location_ref, address1, town, county) VALUES (1, '  padded  ', 'Leeds', NULL)");
  }
};

TEST_F(Runners, RunScalarGivesTrimmedTextOrFalse) {
  struct C {
    const char16_t* sql;
    Variant scalar;  // RunScalar
    const char16_t* text;  // RunScalarText
  };
  const C cases[] = {
      {u"SELECT count(*) FROM location WHERE town = 'nowhere'", Variant(u"0"), u"0"},
      {u"SELECT county FROM location WHERE location_ref = 1", Variant(false), u""},
      {u"SELECT '   ' FROM location", Variant(false), u""},
      {u"SELECT town FROM location WHERE location_ref = 99", Variant(false), u""},
      {u"SELECT address1 FROM location WHERE location_ref = 1", Variant(u"padded"), u"padded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(u8(c.sql));
    Variant got = RunScalar(c.sql);
    ASSERT_EQ(got.type(), c.scalar.type());
    EXPECT_EQ(compare(got, c.scalar), 0);
    EXPECT_EQ(to_string(RunScalarText(c.sql)), c.text);
  }
}

TEST_F(Runners, RunInsertGivesTheIdentityOrFalse) {
  Variant key = RunInsert(u"INSERT INTO location (town) VALUES ('York')");
  EXPECT_EQ(to_long(key), 2);  // one more than the highest key
  Variant dup = RunInsert(u"INSERT INTO location (location_ref, town) VALUES (1, 'Again')");
  ASSERT_EQ(dup.type(), VarType::Boolean);
  EXPECT_FALSE(dup.as_bool());
  Variant bad = RunInsert(u"INSERT INTO nowhere (x) VALUES (1)");
  EXPECT_EQ(bad.type(), VarType::Boolean);
  EXPECT_EQ(scalar(u"SELECT count(*) FROM location"), u"2");
}

TEST_F(Runners, StatementFailuresReachTheCaller) {
  EXPECT_EQ(error_number([] { RunStatement(u"UPDATE nowhere SET x = 1"); }), errnum::DbStatement);
  EXPECT_EQ(error_number([] { RunScalar(u"SELEC 1"); }), errnum::DbStatement);
  EXPECT_EQ(error_number([] { RunStatement(u"INSERT INTO location (location_ref) VALUES (1)"); }),
            errnum::DbConstraint);
}

TEST_F(Runners, AnUnreachableDatabaseFailsEveryRunner) {
  const std::u16string bad = u"Driver=SQLite;Database=" + text::from_utf8(dir_.file("missing/dir/site.db"));
  context().connection_string = bad;
  for (auto run : {+[] { RunStatement(u"SELECT 1"); }, +[] { RunScalar(u"SELECT 1"); },
                   +[] { RunScalarText(u"SELECT 1"); }, +[] { RunInsert(u"INSERT INTO location (town) VALUES ('x')"); }})
    EXPECT_EQ(error_number(run), errnum::DbConnection);
  context().connection_string = u"";
  EXPECT_EQ(error_number([] { RunScalar(u"SELECT 1"); }), errnum::DbConnection);
  context().connection_string = u"Driver={SQL Server};Server=x";
  EXPECT_EQ(error_number([] { RunScalar(u"SELECT 1"); }), errnum::DbConnection);
}

TEST_F(Runners, AConnectionStringArgumentStaysInTheThreadContext) {
  const std::u16string other_path = text::from_utf8(dir_.file("other.db"));
  db::create_database(text::to_utf8(other_path), false);
  const std::u16string other = u"Driver=SQLite;Database=" + other_path;
  EXPECT_EQ(to_string(RunScalarText(u"SELECT count(*) FROM location", other)), u"0");
  EXPECT_EQ(ConnectionStringOf(), other);
  EXPECT_EQ(to_string(RunScalarText(u"SELECT count(*) FROM location", u"")), u"0");  // empty: kept
  EXPECT_EQ(ConnectionStringOf(), other);
  context().connection_string = connection_string_;
  EXPECT_EQ(to_string(RunScalarText(u"SELECT count(*) FROM location")), u"1");
}

TEST_F(Runners, ABatchRunsAllItsStatements) {
  RunStatement(u"UPDATE location SET town = 'A' WHERE location_ref = 1\r\nINSERT INTO location (town) VALUES ('B')\r\n"
               u"UPDATE location SET county = 'C' WHERE town = 'B'");
  EXPECT_EQ(rows(u"SELECT town, county FROM location ORDER BY location_ref"),
            (std::vector<std::vector<std::u16string>>{{u"A", u"NULL"}, {u"B", u"C"}}));
}

// One statement per construct of T-SQL that the component sends.
TEST_F(Runners, TheEngineSpeaksTheComponentsTsql) {
  exec(u"INSERT INTO individual_loc (ind_loc_ref, individual_ref, location_ref, type) VALUES (1, 5, 1, 2)");
  struct C {
    const char* construct;
    const char16_t* sql;
    const char16_t* expected;  // RunScalarText's answer
  };
  const C cases[] = {
      {"isNull", u"SELECT isNull(county, 'none') FROM location WHERE location_ref = 1", u"none"},
      {"text + text", u"SELECT town + ', ' + isNull(county, '') FROM location WHERE location_ref = 1", u"Leeds,"},
      {"number + number", u"SELECT location_ref + 1 FROM location WHERE location_ref = 1", u"2"},
      {"bracketed names", u"SELECT [town] FROM [location] WHERE [location_ref] = 1", u"Leeds"},
      {"case-insensitive =", u"SELECT count(*) FROM location WHERE town = 'LEEDS'", u"1"},
      {"case-insensitive LIKE", u"SELECT count(*) FROM location WHERE town LIKE 'lee%'", u"1"},
      {"convert 106", u"SELECT convert(varchar, '2024-03-05 10:00:00', 106)", u"05 Mar 2024"},
      {"getdate in any case", u"SELECT count(*) FROM location WHERE GetDate() > '2020-01-01'", u"1"},
      {"catalogue", u"SELECT data_type FROM information_schema.columns WHERE table_name = 'location' AND "
                    u"column_name = 'region2'", u"smallint"},
      {"SET NOCOUNT ON batch", u"SET NOCOUNT ON\r\nSELECT town FROM location", u"Leeds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.construct);
    EXPECT_EQ(to_string(RunScalarText(c.sql)), c.expected);
  }

  // Dates written as text are stored as ISO text; text that is no date is rejected.
  RunStatement(u"UPDATE individual_loc SET valid_from = '05/03/2024' WHERE ind_loc_ref = 1");
  EXPECT_EQ(scalar(u"SELECT valid_from FROM individual_loc"), u"05/03/2024");
  RunStatement(u"UPDATE individual_loc SET valid_to = getdate() WHERE ind_loc_ref = 1");
  EXPECT_EQ(to_string(RunScalarText(u"SELECT count(*) FROM individual_loc WHERE valid_to <= getdate()")), u"1");
  try {
    RunStatement(u"UPDATE individual_loc SET valid_from = 'soon' WHERE ind_loc_ref = 1");
    FAIL() << "a text that is no date was stored";
  } catch (const automation::Error& e) {
    EXPECT_EQ(e.number(), errnum::DbStatement);
    EXPECT_EQ(e.description(), u"Conversion failed when converting date and/or time from character string.");
  }
  // True and False are no values in T-SQL.
  try {
    RunStatement(u"UPDATE location SET town = False WHERE location_ref = 1");
    FAIL() << "False was accepted as a value";
  } catch (const automation::Error& e) {
    EXPECT_EQ(e.number(), errnum::DbStatement);
    EXPECT_EQ(e.description(), u"Invalid column name 'False'.");
  }
}

}  // namespace
}  // namespace brenmoor254::testing
