// The T-SQL subset the component sends, run on a fresh embedded database: one statement per
// construct with the result it must give.
#include <gtest/gtest.h>

#include "platform/db/client.h"
#include "platform/text/dates.h"
#include "support/fixtures.h"

namespace brenmoor254::testing {
namespace {

using automation::VarType;

// Sends SQL texts to an embedded database and checks the rows, stored values or errors that come
// back. SetUp puts a few rows in before each test; result() then flattens a first result set into
// one string, and failure() turns a thrown automation::Error into a number and a description.
// Expected keys, counts and texts depend on those rows, so a change to one of them reaches several
// tests. Within a test the statements share one database and run in order, so a later check sees
// what earlier statements wrote. Tests about the state of a connection open one of their own from
// connection_string_.
class TsqlTest : public DatabaseTest {
 protected:
  // GoogleTest calls only the most derived SetUp, so the base one has to be called here, and
  // before the first exec.
  void SetUp() override {
    DatabaseTest::SetUp();
    // region2 and country_ref are left out and so hold NULL, which the isNull cases need to see a
    // replacement used. Key 1 is the highest in location, so the next generated key is 2.
    exec(u"INSERT INTO location (location_ref, address1, town, county, postcode, region1) "
         u"VALUES (1, '12 Moor Lane', 'Brenmoor', 'North Yorkshire', 'BR1 2AB', 7)");
    // extension is left out, so the concatenation case meets a NULL between two filled columns and
    // must give "01423|500600||Y".
    exec(u"INSERT INTO telephone (telephone_ref, individual_ref, std_code, number, main_number) "
         u"VALUES (1, 5, '01423', '500600', 'Y')");
    // Two quotes inside a literal stand for one, so the stored surname is O'Neill.
    exec(u"INSERT INTO individual (individual_ref, title, forenames, surname) VALUES (1, 'Mrs', 'Ann', 'O''Neill')");
    exec(u"INSERT INTO lookup_type (lookup_type_ref, lookup_type_code) VALUES (2, 'TELT')");
    // The codes mix upper and lower case on purpose: LIKE 'FAX%' must find two of them, and an
    // ordering that ignores case gives FAX, faxhome, TEL, where one by character code would put
    // faxhome last.
    exec(u"INSERT INTO lookup (lookup_ref, lookup_type_ref, lookup_code, lookup_full_desc) VALUES "
         u"(10, 2, 'TEL', 'Telephone'), (12, 2, 'FAX', 'Fax'), (13, 2, 'faxhome', 'Home fax')");
  }

  // The first result as "a|b" per row, rows joined by ";".
  std::u16string result(const std::u16string& sql) {
    std::u16string out;
    // Blank cells stay visible between their bars, and a NULL is expected as the word NULL, so an
    // empty text and a missing value give different strings.
    for (const auto& row : rows(sql)) {
      if (!out.empty()) out += u";";
      for (std::size_t i = 0; i < row.size(); ++i) out += (i ? u"|" : u"") + row[i];
    }
    return out;
  }

  // Runs the text and hands back the error's number and description instead of letting it end the
  // test. Only automation::Error is caught; another exception type still fails the test. Some
  // callers ignore the pair, because they only need the batch to be attempted and then check what
  // it left in the tables.
  std::pair<int32_t, std::u16string> failure(const std::u16string& sql) {
    try {
      exec(sql);
    } catch (const automation::Error& e) {
      return {e.number(), e.description()};
    }
    // Number 0 means that nothing was thrown; the checks on empty texts rely on it.
    return {0, u""};
  }
};

// One row of the table below: a text to run and the string result() must build from its first
// result set. Both pointers refer to string literals, which live as long as the program, so
// nothing is owned or freed.
struct Case {
  const char16_t* sql;
  const char16_t* expected;
};

// The cases are not independent. From the SET NOCOUNT case on, town is Harrogate, which is why the
// common table expression gives "Harrogate!|5", and county later becomes Yorks. A case that reads
// the seeded values has to stand before those updates.
TEST_F(TsqlTest, ConstructsGiveTheirResults) {
  // Several values are picked so that a wrong rule shows. region1 > '10' counts 0 because 7 is
  // below 10 as a number, while as text '7' would sort after '10'. Grouping by left(lookup_code,
  // 3) gives 2 groups, as FAX and fax fall together. In the descending order those two tie as
  // well, so lookup_ref puts 12 before 13. The sum region1 + location_ref * 2 is 7 + 1 * 2 = 9, so
  // the product binds first.
  const Case cases[] = {
      // functions
      {u"SELECT isNull(NULL, 'x'), ISNULL(5, 0), isnull(town, '-') FROM location", u"x|5|Brenmoor"},
      // the replacement of a number takes its type
      {u"SELECT isNull(region2, ''), isNull(region1, ''), isNull(country_ref, ' 12 ') FROM location", u"0|7|12"},
      {u"SELECT convert(varchar, '2026-03-05 10:20:30.000', 106)", u"05 Mar 2026"},
      {u"SELECT CONVERT(varchar(11), '2026-12-25 00:00:00.000', 103)", u"25/12/2026"},
      // a text type cuts the text to its length (30 when none is written); char pads it with blanks
      {u"SELECT convert(varchar(3), town), convert(char(4), 'ab') + '|', CAST(county AS varchar(5)), "
       u"convert(varchar(max), county), convert(varchar, region1) + 'km' FROM location",
       u"Bre|ab  ||North|North Yorkshire|7km"},
      {u"SELECT len(convert(varchar(10), getdate(), 121)), len(CAST('123456789012345678901234567890xyz' AS varchar))",
       u"10|30"},
      {u"SELECT len('abc  '), upper('abc'), substring('abcdef', 2, 3), left('abcdef', 2), right('abcdef', 2)",
       u"3|ABC|bcd|ab|ef"},
      {u"SELECT charindex('c', 'abcd'), year('2026-03-05 10:20:30.000')", u"3|2026"},
      {u"SELECT '[' + space(3) + ']', replicate('ab', 3), '[' + space(0) + replicate('x', 0) + ']', space(-1)",
       u"[   ]|ababab|[]|NULL"},
      // a month and a year are the first of that month
      {u"SELECT convert(varchar, convert(datetime, 'May 1971'), 121), convert(varchar, CAST('may 1971 14 10:30' AS "
       u"datetime), 121), convert(varchar, convert(datetime, 'Dec 2025 10:30'), 121)",
       u"1971-05-01 00:00:00.000|1971-05-14 10:30:00.000|2025-12-01 10:30:00.000"},
      {u"SELECT TOP 1 lookup_code FROM lookup ORDER BY lookup_ref DESC", u"faxhome"},
      // [bracketed] and "quoted" names, comments
      {u"SELECT [town], \"county\" FROM [location] -- trailing comment", u"Brenmoor|North Yorkshire"},
      {u"SELECT /* a comment */ postcode FROM dbo.location", u"BR1 2AB"},
      // + concatenates texts and adds numbers
      {u"SELECT isNull(std_code,'') + '|' + isNull(number,'') + '|' +  isNull(extension,'') + '|' +  "
       u"isNull(main_number,'') FROM telephone WHERE telephone_ref = 1",
       u"01423|500600||Y"},
      {u"SELECT town + ', ' + county FROM location", u"Brenmoor, North Yorkshire"},
      {u"SELECT title + ' ' + forenames + ' ' + surname FROM individual i WHERE i.individual_ref = 1",
       u"Mrs Ann O'Neill"},
      {u"SELECT l.address1 + ' ' + l.postcode FROM location l", u"12 Moor Lane BR1 2AB"},
      {u"SELECT 1 + 2, region1 + 1, region1 + location_ref * 2 FROM location", u"3|8|9"},
      {u"SELECT (SELECT town FROM location) + '!'", u"Brenmoor!"},
      {u"SELECT 'x' + NULL", u"NULL"},
      {u"SELECT CASE WHEN region1 > 1 THEN 'many' ELSE 'one' END + '!' FROM location", u"many!"},
      {u"SELECT a + b, c + d FROM (SELECT 'x' AS a, 'y' AS b, 1 AS c, 2 AS d)", u"xy|3"},
      {u"SELECT convert(varchar, region1) + 'km' FROM location", u"7km"},
      {u"SELECT town FROM location WHERE town = 'Bren' + 'moor'", u"Brenmoor"},
      // text comparison and LIKE ignore letter case
      {u"SELECT count(*) FROM location WHERE town = 'BRENMOOR'", u"1"},
      {u"SELECT count(*) AS cnt FROM location WHERE postcode like 'br1%'", u"1"},
      {u"SELECT count(lookup_ref) FROM lookup WHERE lookup_code like 'FAX%'", u"2"},
      {u"SELECT lookup_ref FROM lookup INNER JOIN lookup_type ON lookup_type.lookup_type_ref = lookup.lookup_type_ref "
       u"WHERE NOT lookup_code like 'FAX%' AND lookup_type.lookup_type_code = 'telt'",
       u"10"},
      // also when a side is an expression or a literal
      {u"SELECT count(*) FROM location WHERE isNull(town, '') = 'BRENMOOR'", u"1"},
      {u"SELECT count(*) FROM location WHERE ltrim(rtrim(town)) = 'brenMOOR'", u"1"},
      {u"SELECT count(*) FROM location WHERE upper(town) = 'brenmoor' AND 'BR1 2ab' = upper(postcode)", u"1"},
      {u"SELECT count(*) FROM location WHERE town + ', ' + county = 'brenmoor, north yorkshire'", u"1"},
      {u"SELECT count(*) FROM location WHERE isNull(county, '') IN ('NORTH YORKSHIRE', 'x')", u"1"},
      {u"SELECT count(*) FROM location WHERE isNull(county, '') NOT IN ('north yorkshire')", u"0"},
      {u"SELECT count(*) FROM location WHERE isNull(county, '') <> 'NORTH YORKSHIRE'", u"0"},
      {u"SELECT CASE WHEN 'abc' = 'ABC' THEN 'same' ELSE 'differ' END", u"same"},
      {u"SELECT CASE isNull(town, '') WHEN 'x' THEN 1 WHEN 'BRENMOOR' THEN 2 END, CASE town WHEN 'brenmoor ' THEN "
       u"CASE 'a' WHEN 'A' THEN 'same' END END FROM location",
       u"2|same"},
      // trailing blanks do not count in a comparison (leading ones do, and so do a LIKE pattern's)
      {u"SELECT count(*) FROM location WHERE town = 'brenmoor  ' AND isNull(county, '') = 'North Yorkshire '", u"1"},
      {u"SELECT count(*) FROM location WHERE 'BRENMOOR ' = town AND 'North Yorkshire  ' = isNull(county, '')", u"1"},
      {u"SELECT count(*) FROM location WHERE town <> 'Brenmoor ' OR town = ' Brenmoor' OR town LIKE 'Brenmoor '", u"0"},
      {u"SELECT (SELECT count(*) FROM location WHERE town IN ('x', 'BRENMOOR  ')), (SELECT count(*) FROM location "
       u"WHERE isNull(county, '') NOT IN ('north yorkshire '))",
       u"1|0"},
      // and so does ordering by a text expression (the e-mail list orders by isNull(surname, company))
      {u"SELECT lookup_code FROM lookup ORDER BY isNull(lookup_code, '')", u"FAX;faxhome;TEL"},
      {u"SELECT count(*) FROM (SELECT left(lookup_code, 3) AS c FROM lookup GROUP BY left(lookup_code, 3))", u"2"},
      {u"SELECT lookup_code FROM lookup ORDER BY lookup_type_ref, left(lookup_code, 3) DESC, lookup_ref", u"TEL;FAX;faxhome"},
      // a number compared with a text literal compares with the literal converted to a number
      {u"SELECT count(*) FROM location WHERE isNull(region1, 0) = ' 7 ' AND region1 = '7'", u"1"},
      {u"SELECT count(*) FROM location WHERE isNull(region2, 0) = ''", u"1"},
      {u"SELECT count(*) FROM location l WHERE l.region1 > '10'", u"0"},
      // the catalogue with SQL Server type names
      {u"SELECT data_type FROM information_schema.columns WHERE table_name = 'individual' AND column_name = 'surname'",
       u"varchar"},
      {u"SELECT data_type FROM information_schema.columns WHERE table_name = 'Individual' AND column_name = 'Date_Of_Birth'",
       u"datetime"},
      {u"SELECT data_type FROM INFORMATION_SCHEMA.COLUMNS WHERE table_name = 'member' AND column_name = 'individual_ref'",
       u"int"},
      {u"SELECT data_type FROM information_schema.columns WHERE table_name = 'member' AND column_name = 'member_ref'",
       u"int"},
      {u"SELECT data_type FROM information_schema.columns WHERE table_name = 'location' AND column_name = 'region2'",
       u"smallint"},
      {u"SELECT data_type FROM information_schema.columns WHERE table_name = 'ReportParameter' AND column_name = 'ParameterPublic'",
       u"bit"},
      {u"SELECT count(*) FROM information_schema.columns WHERE table_name = 'individual' AND column_name = 'nothing'",
       u"0"},
      // a batch runs every statement and answers the first result set
      {u"SET NOCOUNT ON\r\nUPDATE location SET town = 'Harrogate' WHERE location_ref = 1\r\n"
       u"SELECT town FROM location\r\nSELECT 2",
       u"Harrogate"},
      {u"UPDATE location SET county = 'Yorks' WHERE location_ref = 1; SELECT county FROM location", u"Yorks"},
      // a common table expression belongs to the select after it
      {u"WITH x AS (SELECT town FROM location), y AS (SELECT 5 AS m) SELECT town + '!', m FROM x, y\r\nSELECT 2",
       u"Harrogate!|5"},
      {u"INSERT INTO web_config (global_config, setting) SELECT 'a', 'b'\r\nSELECT setting FROM web_config", u"b"},
      // an update of a row that does not exist is no error
      {u"UPDATE location SET town = 'Nowhere' WHERE location_ref = 999\r\nSELECT count(*) FROM location WHERE town = 'Nowhere'",
       u"0"},
      // the CPD statement's date texts
      {u"INSERT INTO ind_programme (ind_prog_ref, start_date) VALUES (1, '01/02/2025')\r\n"
       u"SELECT convert(varchar, ip.start_date, 106) AS programmeStart FROM ind_programme ip",
       u"01 Feb 2025"},
  };
  // A mismatch does not stop the loop, so one run reports each wrong case, with its SQL text to
  // tell them apart. An error thrown by a statement is not caught here and ends the whole test,
  // leaving the later cases unrun.
  for (const Case& c : cases) EXPECT_EQ(u8(result(c.sql)), u8(c.expected)) << u8(c.sql);
}

// T-SQL has no boolean literals, so a bare True or False can only be read as a column name. The
// message must repeat the word as the statement spells it.
TEST_F(TsqlTest, TrueAndFalseAsValuesAreInvalidColumnNames) {
  const auto f = failure(u"UPDATE location SET town = 'x' WHERE location_ref = False");
  EXPECT_EQ(f.first, automation::errnum::DbStatement);
  EXPECT_EQ(u8(f.second), "Invalid column name 'False'.");
  const auto t = failure(u"SELECT town FROM location WHERE location_ref = True");
  EXPECT_EQ(u8(t.second), "Invalid column name 'True'.");
  // the whole batch is rejected: its first statement did not run either
  failure(u"UPDATE location SET town = 'Changed' WHERE location_ref = 1\r\nUPDATE location SET town = 'x' "
          u"WHERE location_ref = False");
  // Names are resolved for the whole batch before its first statement runs, so the valid update
  // has left no trace. A literal that fails to convert behaves differently: statements ahead of it
  // stay done, as the date literal test shows.
  EXPECT_EQ(u8(scalar(u"SELECT town FROM location")), "Brenmoor");
  // as text they are plain values
  EXPECT_EQ(u8(scalar(u"SELECT 'False'")), "False");
}

// An update whose key matches no row passes silently, as the case with location_ref 999 shows.
// Comparing with False must fail instead, so that the caller learns that the link is missing.
TEST_F(TsqlTest, UpdateOfALinkThatDoesNotExistIsRejected) {
  // the location statement an update sends for a link that does not exist compares with False
  const auto f = failure(
      u"UPDATE location SET display_name = null, address1 = '1 Road', address2 = null, address3 = null, town = null, "
      u"county = null, country = null, postcode = null, country_ref = null, region1 = null, region2 = null "
      u"WHERE location_ref = False\r\nUPDATE contact_loc SET main_location = Null, comments = null WHERE cont_loc_ref = 99");
  EXPECT_EQ(f.first, automation::errnum::DbStatement);
  EXPECT_EQ(u8(f.second), "Invalid column name 'False'.");
}

TEST_F(TsqlTest, ScopeIdentityIsTheBatchsLastInsert) {
  // The test keeps one connection throughout, because last_identity() belongs to the connection.
  // It starts out null although SetUp has already inserted rows.
  auto conn = db::open(connection_string_);
  EXPECT_TRUE(conn->last_identity().is_null());
  const std::u16string insert =
      u"SET NOCOUNT ON\r\nINSERT INTO LOCATION (town) VALUES ('York')\r\nSELECT SCOPE_IDENTITY() as IDENT";
  // Neither SET NOCOUNT nor the INSERT gives a result set, so the SELECT at the end is the first
  // one and the one execute() returns.
  auto rs = conn->execute(insert);
  // SetUp stored location 1, so the first generated key is 2 and the repeated insert gets 3.
  EXPECT_EQ(automation::to_long(rs->value(u"IDENT")), 2);
  // The same column is asked for as "ident" this time: column names are found whatever their
  // letter case.
  EXPECT_EQ(automation::to_long(conn->execute(insert)->value(u"ident")), 3);
  // The connection remembers its last identity across batches, whereas SCOPE_IDENTITY() starts
  // each batch as NULL. The checks below hold the two apart.
  EXPECT_EQ(automation::to_long(conn->last_identity()), 3);
  // a batch of its own has no identity of its own
  EXPECT_TRUE(conn->execute(u"SELECT SCOPE_IDENTITY()")->value(0).is_null());
  // an insert into a table without an identity key leaves it
  auto rs2 = conn->execute(u"INSERT INTO web_config (global_config) VALUES ('k')\r\nSELECT SCOPE_IDENTITY()");
  EXPECT_TRUE(rs2->value(0).is_null());
  // Still 3: the insert into web_config generated no identity, so it gives NULL inside its batch
  // and does not overwrite what the connection remembers.
  EXPECT_EQ(automation::to_long(conn->last_identity()), 3);
}

TEST_F(TsqlTest, IdentityKeysFollowTheHighestKey) {
  exec(u"INSERT INTO email (email_address) VALUES ('a@b.cd')");
  EXPECT_EQ(u8(scalar(u"SELECT max(email_ref) FROM email")), "1");
  // An explicit key moves the sequence on. After 1 and 10 the next generated key is 11, not 2, so
  // generated keys cannot run into those written by hand.
  exec(u"INSERT INTO email (email_ref, email_address) VALUES (10, 'b@b.cd')");
  exec(u"INSERT INTO email (email_address) VALUES ('c@b.cd')");
  EXPECT_EQ(u8(scalar(u"SELECT email_ref FROM email WHERE email_address = 'c@b.cd'")), "11");
  // a text column without a value holds NULL
  EXPECT_EQ(u8(scalar(u"SELECT isNull(town, 'null') FROM location WHERE location_ref = 1")), "Brenmoor");
  exec(u"INSERT INTO location (address1) VALUES ('x')");
  // Here scalar() shows a real NULL as the word NULL. The isNull check above proves the opposite
  // for row 1, whose town is filled.
  EXPECT_EQ(u8(scalar(u"SELECT town FROM location WHERE address1 = 'x'")), "NULL");
}

TEST_F(TsqlTest, GetDateIsTheLocalTimeAsADatetime) {
  auto conn = db::open(connection_string_);
  auto rs = conn->execute(u"SELECT getdate() AS now, GetDate() + 1 AS tomorrow");
  // ASSERT rather than EXPECT, so that as_date() is not reached with a value of another type.
  ASSERT_EQ(rs->value(0).type(), VarType::Date);
  const double now = text::now_local().serial;
  // A serial counts days, so 1.0 / 24 allows one hour between the query and the clock read after
  // it, and adding 1 to getdate() means the same time tomorrow.
  EXPECT_NEAR(rs->value(0).as_date().serial, now, 1.0 / 24);
  EXPECT_NEAR(rs->value(1).as_date().serial, now + 1, 1.0 / 24);
  // stored as ISO text, compared with getdate() as text
  exec(u"INSERT INTO contact (contact_ref, valid_from) VALUES (1, getDate())");
  const std::u16string stored = scalar(u"SELECT convert(varchar(30), valid_from, 121) FROM contact");
  // The full form with milliseconds has 23 characters, 10 for the date, a blank and 12 for the
  // time. varchar(30) leaves room for it, so a longer stored text would show up here.
  EXPECT_EQ(stored.size(), 23u) << u8(stored);
  // ISO text has fixed widths and runs from year to millisecond, so comparing it as text gives the
  // order in time. valid_from was written a moment earlier and passes <=; valid_to was never set
  // and passes as NULL.
  EXPECT_EQ(u8(scalar(u"SELECT count(*) AS cnt FROM contact WHERE (valid_from IS null OR valid_from <= getDate()) "
                      u"AND (valid_to IS null OR valid_to >= getDate())")),
            "1");
}

TEST_F(TsqlTest, DateLiteralsAreStoredAsIso) {
  struct DateCase {
    const char16_t* literal;
    const char* stored;
  };
  // Slashed dates are read day first, and the two-digit year 71 becomes 1971. A missing time is
  // midnight, 2:05PM becomes 14:05, and the fraction .5 is filled up to 500 milliseconds. The last
  // entry needs 2024 to be a leap year.
  const DateCase cases[] = {
      {u"1971-05-14", "1971-05-14 00:00:00.000"},
      {u"14/05/1971", "1971-05-14 00:00:00.000"},
      {u"14/5/71", "1971-05-14 00:00:00.000"},
      {u"14 May 1971", "1971-05-14 00:00:00.000"},
      {u"14-may-1971 10:30", "1971-05-14 10:30:00.000"},
      {u"May 14 1971 2:05PM", "1971-05-14 14:05:00.000"},
      {u"19710514", "1971-05-14 00:00:00.000"},
      {u"1971-05-14T08:09:10.5", "1971-05-14 08:09:10.500"},
      {u"29/02/2024 23:59:59", "2024-02-29 23:59:59.000"},
  };
  // Individual 1 comes from SetUp, so the count is raised before use and the nine cases take keys
  // 2 to 10.
  int ref = 1;
  for (const DateCase& c : cases) {
    exec(u"INSERT INTO individual (individual_ref, date_of_birth) VALUES (" + text::decimal(++ref) + u", '" +
         c.literal + u"')");
    EXPECT_EQ(u8(scalar(u"SELECT convert(varchar, date_of_birth, 121) FROM individual WHERE individual_ref = " +
                        text::decimal(ref))),
              c.stored)
        << u8(c.literal);
  }
  // INSERT .. SELECT converts its literals as VALUES does
  exec(u"INSERT INTO individual (individual_ref, date_of_birth) SELECT 20, '14/05/1971'");
  // The new row takes its key from the selected one, 20 + 1 = 21, while the literal beside it must
  // still be converted for the datetime column.
  exec(u"INSERT INTO individual (individual_ref, date_of_birth) SELECT individual_ref + 1, '15/05/1971 09:00' "
       u"FROM individual WHERE individual_ref = 20");
  EXPECT_EQ(result(u"SELECT convert(varchar, date_of_birth, 121) FROM individual WHERE individual_ref >= 20 "
                   u"ORDER BY individual_ref"),
            u"1971-05-14 00:00:00.000;1971-05-15 09:00:00.000");
  EXPECT_EQ(failure(u"INSERT INTO individual (individual_ref, date_of_birth) SELECT 22, 'soon'").first,
            automation::errnum::DbStatement);
  // Takes rows 20 and 21 out again, because the counts further down expect just individuals 1 to
  // 10.
  exec(u"DELETE FROM individual WHERE individual_ref >= 20");
  exec(u"UPDATE individual SET date_of_birth = '25/12/1980' WHERE individual_ref = 1");
  // Style 120 ends at the seconds, where 121 above also writes milliseconds.
  EXPECT_EQ(u8(scalar(u"SELECT convert(varchar, date_of_birth, 120) FROM individual WHERE individual_ref = 1")),
            "1980-12-25 00:00:00");
  // read back as an automation date
  auto rs = db::open(connection_string_)->execute(u"SELECT date_of_birth FROM individual WHERE individual_ref = 1");
  ASSERT_EQ(rs->value(0).type(), VarType::Date);
  EXPECT_EQ(rs->value(0).as_date(), text::make_date(text::DateParts{1980, 12, 25}));

  // One text that is no date at all, a day February does not have, a thirteenth month and an
  // unknown month name. None of them may change the row, which the next count confirms by still
  // finding 25 December 1980.
  for (const char16_t* bad : {u"not a date", u"31/02/2024", u"2024-13-01", u"14 Foo 1971"}) {
    const auto f = failure(u"UPDATE individual SET date_of_birth = '" + std::u16string(bad) +
                           u"' WHERE individual_ref = 1");
    EXPECT_EQ(f.first, automation::errnum::DbStatement) << u8(bad);
    EXPECT_EQ(u8(f.second), "Conversion failed when converting date and/or time from character string.");
  }
  // a datetime compared with a date literal compares dates
  EXPECT_EQ(u8(scalar(u"SELECT count(*) FROM individual WHERE date_of_birth = '25 Dec 1980'")), "1");
  // Of the ten dates eight are 14 May 1971, so only 1980 and 2024 are later. Compared as plain
  // text, each stored value would sort after '01/01/1972' and the count would be 10.
  EXPECT_EQ(u8(scalar(u"SELECT count(*) FROM individual WHERE date_of_birth > '01/01/1972'")), "2");
  EXPECT_EQ(u8(failure(u"SELECT count(*) FROM individual WHERE date_of_birth > 'someday'").second),
            "Conversion failed when converting date and/or time from character string.");
  // wherever the literal stands beside the datetime
  const std::pair<const char16_t*, const char*> placed[] = {
      {u"'01/01/1972' < date_of_birth", "2"},
      {u"date_of_birth BETWEEN '01/01/1972' AND '31/12/1999'", "1"},
      {u"date_of_birth NOT BETWEEN '01/01/1972' AND '31/12/1999' AND individual_ref > 0", "9"},
      {u"date_of_birth IN ('25 Dec 1980', '29/02/2024 23:59:59')", "2"},
  };
  // The counts come from the same ten rows. BETWEEN finds only the 1980 date, NOT BETWEEN the
  // other nine, and IN matches the 1980 and 2024 dates, the latter including its time.
  for (const auto& [condition, count] : placed)
    EXPECT_EQ(u8(scalar(u"SELECT count(*) FROM individual WHERE " + std::u16string(condition))), count)
        << u8(condition);
  EXPECT_EQ(u8(failure(u"SELECT count(*) FROM individual WHERE 'someday' < date_of_birth").second),
            "Conversion failed when converting date and/or time from character string.");
  // a failed statement ends the batch; the statements before it stay done
  failure(u"UPDATE location SET town = 'Before' WHERE location_ref = 1\r\n"
          u"INSERT INTO contact (contact_ref, valid_to) VALUES (7, 'soon')\r\n"
          u"UPDATE location SET town = 'After' WHERE location_ref = 1");
  // The bad date is found only when the second statement runs, so the first update is kept and the
  // third is never reached.
  EXPECT_EQ(u8(scalar(u"SELECT town FROM location")), "Before");
  EXPECT_EQ(u8(scalar(u"SELECT count(*) FROM contact")), "0");
}

TEST_F(TsqlTest, StatementErrorsCarryTheirNumbers) {
  // A misspelt keyword, an unknown column, table or function and an ambiguous name differ in their
  // description; those whose number is checked here share DbStatement.
  const auto syntax = failure(u"SELEC town FROM location");
  EXPECT_EQ(syntax.first, automation::errnum::DbStatement);
  EXPECT_EQ(u8(syntax.second), "Incorrect syntax near 'SELEC'.");
  EXPECT_EQ(failure(u"SELECT nosuchcolumn FROM location").first, automation::errnum::DbStatement);
  EXPECT_EQ(u8(failure(u"SELECT nosuchcolumn FROM location").second), "Invalid column name 'nosuchcolumn'.");
  EXPECT_EQ(u8(failure(u"SELECT * FROM nowhere").second), "Invalid object name 'nowhere'.");
  EXPECT_EQ(u8(failure(u"SELECT str(5)").second), "'str' is not a recognized built-in function name.");
  // Both tables have a lookup_type_ref column, so the unqualified name could mean either and is
  // refused instead of taking the first.
  EXPECT_EQ(u8(failure(u"SELECT lookup_type_ref FROM lookup, lookup_type").second),
            "Ambiguous column name 'lookup_type_ref'.");
  EXPECT_EQ(failure(u"SELECT 'unclosed").first, automation::errnum::DbStatement);
  // texts written into numeric columns convert as SQL Server converts them
  exec(u"INSERT INTO location (location_ref, region1, region2) VALUES (5, '', ' 42 ')");
  // An empty text becomes 0 and the blanks around 42 are dropped. The casts are needed because +
  // would otherwise have numbers on both sides of the bar.
  EXPECT_EQ(u8(scalar(u"SELECT CAST(region1 AS varchar) + '|' + CAST(region2 AS varchar) FROM location WHERE location_ref = 5")),
            "0|42");
  // The call is the check: exec throws when a statement is rejected. Quoted, TRUE is a text that
  // converts for the bit column, unlike the bare word True.
  exec(u"UPDATE ReportParameter SET ParameterPublic = 'TRUE'");
  EXPECT_EQ(u8(failure(u"UPDATE location SET region1 = 'north' WHERE location_ref = 5").second),
            "Conversion failed when converting the varchar value 'north' to data type int.");
  // region2 is NULL here, so the replacement is needed and must become a number. The message says
  // int although the catalogue calls the column smallint.
  EXPECT_EQ(u8(failure(u"SELECT isNull(region2, 'none') FROM location").second),
            "Conversion failed when converting the varchar value 'none' to data type int.");
  // as is a text compared with a number (the search query of a value that is no number)
  EXPECT_EQ(u8(failure(u"SELECT member_ref,member.individual_ref FROM member INNER JOIN individual a0 ON "
                       u"a0.individual_ref = member.individual_ref WHERE 1=1  AND a0.type = '12a'")
                   .second),
            "Conversion failed when converting the varchar value '12a' to data type int.");
  const auto constraint = failure(u"INSERT INTO location (location_ref) VALUES (1)");
  // A duplicate key and a NULL in global_config have a number of their own, so a caller can tell
  // refused data from a statement that is wrong in itself.
  EXPECT_EQ(constraint.first, automation::errnum::DbConstraint);
  EXPECT_EQ(failure(u"INSERT INTO web_config (global_config) VALUES (NULL)").first, automation::errnum::DbConstraint);
  // a batch that does not compile runs nothing
  failure(u"UPDATE location SET town = 'Changed'\r\nSELEC 1");
  EXPECT_EQ(u8(scalar(u"SELECT town FROM location")), "Brenmoor");
}

TEST_F(TsqlTest, MalformedTextIsRejectedNotCrashedOn) {
  // Most of these break off inside a construct: a bracket, a CASE, a quoted name, a value list or
  // a comment. One puts a semicolon into an open CASE, and the last is complete but sets a
  // variable, which the subset does not take.
  const char16_t* bad[] = {u"SELECT (",
                           u")))",
                           u"SELECT CASE WHEN",
                           u"SELECT 'a' + ",
                           u"INSERT INTO location VALUES (",
                           u"INSERT INTO contact (valid_from) VALUES ('x', ",
                           u"UPDATE location SET",
                           u"UPDATE contact SET valid_from = ",
                           u"SELECT [unclosed",
                           u"/* open comment",
                           u"SELECT CASE WHEN 1 = 1 THEN 2 ; SELECT END",
                           u"SELECT convert(",
                           u"SELECT left(, )",
                           u"@@",
                           u"SET @x = 1"};
  // failure() catches nothing but automation::Error, so a parser that reads past the end or throws
  // another type fails the test instead of passing.
  for (const char16_t* sql : bad) EXPECT_EQ(failure(sql).first, automation::errnum::DbStatement) << u8(sql);
  // an empty text or one of comments only runs nothing
  EXPECT_EQ(failure(u"").first, 0);
  // A line comment ends with its line and is complete, unlike the open block comment above, which
  // is an error.
  EXPECT_EQ(failure(u"-- nothing\r\n").first, 0);
}

}  // namespace
}  // namespace brenmoor254::testing
