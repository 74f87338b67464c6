// SQL Server's rules on the embedded engine, one table of T-SQL texts each: text in, rows or
// error out. Each rule is tried with its node in the places a statement can hold it (select list,
// WHERE, ON, HAVING, ORDER BY, GROUP BY, CASE, subquery, IN list, BETWEEN, function argument,
// variable, procedure body).
#include <gtest/gtest.h>

#include "platform/db/client.h"
#include "support/fixtures.h"

namespace brenmoor254::testing {
namespace {

struct Case {
  const char16_t* sql;
  const char16_t* expected;  // rows "a|b;c|d", or "!number message" for an error
};

class TsqlRulesTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    exec(u"INSERT INTO location (location_ref, town, county, postcode, region1, region2, address1) VALUES "
         u"(1, 'Leeds', 'West Yorkshire', 'LS1 1AA', 7, NULL, '1 Park Row'), "
         u"(2, 'York', 'North Yorkshire', 'YO1 7HH', 3, 2, '2 Stonegate'), (3, NULL, NULL, NULL, NULL, NULL, NULL)");
    exec(u"INSERT INTO individual (individual_ref, surname, forenames, date_of_birth) VALUES "
         u"(1, 'Zed', 'Ann', '1980-01-31'), (2, 'Éclair', 'Bob', '1999-12-31 23:59:59.997'), (3, 'eclair', 'Cy', NULL), "
         u"(4, 'Eagle', 'Di', '2024-02-29'), (5, 'Fox', 'Ed', '1971-05-14 10:30:00'), (6, 'apple', 'Flo', NULL), "
         u"(7, 'Émile', 'Gus', NULL)");
    exec(u"INSERT INTO individual_loc (ind_loc_ref, individual_ref, location_ref, type) VALUES "
         u"(1, 1, 1, 30), (2, 4, 2, 30), (3, 5, 1, 31)");
    exec(u"INSERT INTO lookup_type (lookup_type_ref, lookup_type_code) VALUES (1, 'CTRY')");
  }

  // The first result as "a|b" per row, rows joined by ";", or the error as "!number message".
  std::u16string outcome(const std::u16string& sql) {
    try {
      std::u16string out;
      for (const auto& row : rows(sql)) {
        if (!out.empty()) out += u";";
        for (std::size_t i = 0; i < row.size(); ++i) out += (i ? u"|" : u"") + row[i];
      }
      return out;
    } catch (const automation::Error& e) {
      return u"!" + text::decimal(e.number()) + u" " + e.description();
    }
  }

  void check(std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(u8(outcome(c.sql)), u8(c.expected)) << u8(c.sql);
  }
};

TEST_F(TsqlRulesTest, TextsCompareWithoutCaseOrTrailingBlanksWhereverTheyStand) {
  check({
      {u"SELECT count(*) FROM location WHERE town = 'LEEDS '", u"1"},
      {u"SELECT count(*) FROM location WHERE 'leeds  ' = town", u"1"},
      {u"SELECT count(*) FROM location WHERE town <> 'Leeds '", u"1"},
      {u"SELECT count(*) FROM location WHERE town < 'leedsa' OR town > 'xylophone  '", u"2"},
      {u"SELECT count(*) FROM location WHERE town IN ('x', 'leeds ')", u"1"},
      {u"SELECT count(*) FROM location WHERE 'Leeds ' IN (town, county)", u"1"},
      {u"SELECT count(*) FROM location WHERE town NOT IN ('LEEDS ', 'york')", u"0"},
      {u"SELECT count(*) FROM location WHERE town BETWEEN 'Leeds ' AND 'LEEDS'", u"1"},
      {u"SELECT count(*) FROM location WHERE town = (SELECT 'Leeds ')", u"1"},
      {u"SELECT count(*) FROM location WHERE (SELECT 'YORK') = town", u"1"},
      {u"SELECT count(*) FROM location WHERE town IN (SELECT 'york  ' UNION SELECT 'nowhere')", u"1"},
      {u"SELECT CASE town WHEN 'LEEDS ' THEN 'l' WHEN 'york' THEN 'y' ELSE '-' END FROM location ORDER BY location_ref",
       u"l;y;-"},
      {u"SELECT CASE 'york ' WHEN town THEN 1 ELSE 0 END FROM location ORDER BY location_ref", u"0;1;0"},
      {u"SELECT CASE WHEN town > 'leeds' THEN 1 ELSE 0 END FROM location ORDER BY location_ref", u"0;1;0"},
      {u"SELECT count(*) FROM location l JOIN individual_loc x ON l.location_ref = x.location_ref AND l.town = 'leeds '",
       u"2"},
      {u"SELECT town FROM location GROUP BY town HAVING max(town) = 'LEEDS '", u"Leeds"},
      {u"DECLARE @t varchar(10) = 'york '\r\nSELECT count(*) FROM location WHERE town = @t", u"1"},
      {u"SELECT isNull(nullif('Leeds ', 'LEEDS'), 'same')", u"same"},
      {u"SELECT CASE WHEN 'a ' = 'A' THEN 1 ELSE 0 END, CASE WHEN '' = '   ' THEN 1 ELSE 0 END, "
       u"CASE WHEN ' a' = 'a' THEN 1 ELSE 0 END",
       u"1|1|0"},
      {u"SELECT count(*) FROM location WHERE EXISTS (SELECT 1 WHERE upper(town) + ' ' = 'LEEDS')", u"1"},
  });
}

TEST_F(TsqlRulesTest, TextsSortAndGroupByTheCollationWithAccentsCounting) {
  check({
      {u"SELECT CASE WHEN 'Éclair' = 'éCLAIR' THEN 1 ELSE 0 END, CASE WHEN 'Éclair' = 'Eclair' THEN 1 ELSE 0 END", u"1|0"},
      {u"SELECT surname FROM individual ORDER BY surname", u"apple;Eagle;eclair;Éclair;Émile;Fox;Zed"},
      {u"SELECT surname AS s FROM individual ORDER BY s DESC", u"Zed;Fox;Émile;Éclair;eclair;Eagle;apple"},
      {u"SELECT surname FROM individual ORDER BY 1", u"apple;Eagle;eclair;Éclair;Émile;Fox;Zed"},
      {u"SELECT t.*, surname AS s FROM lookup_type t, individual WHERE individual_ref < 4 ORDER BY s",
       u"1|CTRY|NULL|eclair;1|CTRY|NULL|Éclair;1|CTRY|NULL|Zed"},
      {u"SELECT min(surname), max(surname) FROM individual", u"apple|Zed"},
      {u"SELECT count(*) FROM individual WHERE surname < 'F' AND surname > 'e'", u"4"},
      {u"SELECT count(*) FROM (SELECT 'Leeds' AS t UNION SELECT 'LEEDS ' UNION SELECT 'leeds') AS u", u"1"},
      {u"SELECT count(DISTINCT t) FROM (SELECT 'a' AS t UNION ALL SELECT 'A ') AS u", u"1"},
      {u"SELECT count(*) FROM (SELECT DISTINCT t FROM (SELECT 'Éa' AS t UNION ALL SELECT 'éA' UNION ALL SELECT 'ea') AS u) AS d",
       u"2"},
      {u"SELECT count(*) FROM (SELECT t FROM (SELECT 'Leeds' AS t UNION ALL SELECT 'LEEDS' UNION ALL SELECT 'York') AS u "
       u"GROUP BY t) AS g",
       u"2"},
      {u"SELECT town FROM location WHERE town IS NOT NULL EXCEPT SELECT 'LEEDS'", u"York"},
  });
}

TEST_F(TsqlRulesTest, IntersectAnswersTheLeftSidesSpelling) {
  SKIP_ON_POSTGRES("PostgreSQL's INTERSECT answers the spelling of either side ('york'), the rows are the same");
  check({{u"SELECT town FROM location INTERSECT SELECT 'york '", u"York"}});
}

TEST_F(TsqlRulesTest, IntersectFindsTheRowsBothSidesHold) {
  check({{u"SELECT count(*) FROM (SELECT town FROM location INTERSECT SELECT 'york ') AS i", u"1"}});
}

TEST_F(TsqlRulesTest, LikeAndCaseFunctionsFoldLettersAsTheCollationDoes) {
  check({
      {u"SELECT surname FROM individual WHERE surname LIKE 'é%' ORDER BY surname", u"Éclair;Émile"},
      {u"SELECT surname FROM individual WHERE surname LIKE 'E%' ORDER BY surname", u"Eagle;eclair"},
      {u"SELECT surname FROM individual WHERE surname LIKE '[a-e]%' ORDER BY surname", u"apple;Eagle;eclair"},
      {u"SELECT count(*) FROM individual WHERE surname LIKE '[^ez]%'", u"4"},
      {u"SELECT count(*) FROM individual WHERE NOT surname LIKE '%L%'", u"2"},
      {u"SELECT CASE WHEN '50%' LIKE '50!%' ESCAPE '!' THEN 1 ELSE 0 END, CASE WHEN '50x' LIKE '50!%' ESCAPE '!' THEN 1 "
       u"ELSE 0 END",
       u"1|0"},
      // blanks after the matched text do not count, those of the pattern do
      {u"SELECT CASE WHEN 'abc ' LIKE 'abc' THEN 1 ELSE 0 END, CASE WHEN 'abc' LIKE 'abc ' THEN 1 ELSE 0 END, "
       u"CASE WHEN 'a_c' LIKE 'a[_]c' THEN 1 ELSE 0 END, CASE WHEN 'abc' LIKE 'a_c' THEN 1 ELSE 0 END",
       u"1|0|1|1"},
      {u"SELECT count(*) FROM location WHERE town NOT LIKE 'l%'", u"1"},
      {u"SELECT count(*) FROM location WHERE region1 LIKE '7'", u"1"},
      {u"SELECT upper('éclair ß'), lower('ÀÉÎ Œ'), upper(NULL)", u"ÉCLAIR ß|àéî œ|NULL"},
      {u"SELECT replace('Leeds LEEDS', 'leeds', 'York'), charindex('E', 'leeds'), patindex('%[0-9]%', 'LS1 1AA')",
       u"York York|2|3"},
  });
}

TEST_F(TsqlRulesTest, TextsTooLongForTheirColumnFailTheStatement) {
  check({
      {u"INSERT INTO lookup_type (lookup_type_ref, lookup_type_code) VALUES (9, 'ABCDEFGHIJKLMNOPQRSTU')",
       u"!-2147217833 String or binary data would be truncated."},
      {u"SELECT count(*) FROM lookup_type WHERE lookup_type_ref = 9", u"0"},
      // a row of several that does not fit stores none of them
      {u"INSERT INTO lookup_type (lookup_type_ref, lookup_type_code) VALUES (5, 'a'), (6, replicate('x', 21))",
       u"!-2147217833 String or binary data would be truncated."},
      {u"SELECT count(*) FROM lookup_type WHERE lookup_type_ref IN (5, 6)", u"0"},
      {u"UPDATE lookup_type SET lookup_type_code = lookup_type_code + replicate('x', 17) WHERE lookup_type_ref = 1",
       u"!-2147217833 String or binary data would be truncated."},
      {u"INSERT INTO lookup_type (lookup_type_ref, lookup_type_code) SELECT 7, town + ', ' + county FROM location WHERE "
       u"location_ref = 1",
       u"!-2147217833 String or binary data would be truncated."},
      {u"SELECT lookup_type_code FROM lookup_type", u"CTRY"},
      // blanks past the length are dropped without an error; exactly the length fits
      {u"INSERT INTO lookup_type (lookup_type_ref, lookup_type_code) VALUES (10, 'ABCDEFGHIJKLMNOPQRST   ')\r\n"
       u"SELECT lookup_type_code + '|' FROM lookup_type WHERE lookup_type_ref = 10",
       u"ABCDEFGHIJKLMNOPQRST|"},
      // a variable cuts what does not fit
      {u"DECLARE @v varchar(3) = 'abcdef'\r\nSELECT @v", u"abc"},
      {u"SELECT convert(varchar(3), 'abcdef') + '|' + convert(char(4), 'ab') + '|'", u"abc|ab  |"},
  });
}

TEST_F(TsqlRulesTest, ABatchGoesOnAfterAConstraintButNotAfterAConversion) {
  const auto county = [&] { return u8(scalar(u"SELECT county FROM location WHERE location_ref = 2")); };
  const auto run = [&](const std::u16string& sql) { return u8(outcome(sql)); };
  // a constraint violation or a truncation ends its statement only, and the batch reports it
  EXPECT_EQ(run(u"INSERT INTO location (location_ref, town) VALUES (1, 'dup')\r\n"
                u"UPDATE location SET county = 'after' WHERE location_ref = 2")
                .substr(0, 12),
            "!-2147217873");
  EXPECT_EQ(county(), "after");
  EXPECT_EQ(run(u"INSERT INTO lookup_type (lookup_type_ref, lookup_type_code) VALUES (5, replicate('x', 30))\r\n"
                u"UPDATE location SET county = 'after truncation' WHERE location_ref = 2"),
            "!-2147217833 String or binary data would be truncated.");
  EXPECT_EQ(county(), "after truncation");
  // a conversion error ends the batch there; the first error is the one reported
  EXPECT_EQ(run(u"UPDATE location SET county = 'before' WHERE location_ref = 2\r\nSELECT convert(int, 'x')\r\n"
                u"UPDATE location SET county = 'after' WHERE location_ref = 2"),
            "!-2147217900 Conversion failed when converting the varchar value 'x' to data type int.");
  EXPECT_EQ(county(), "before");
  EXPECT_EQ(run(u"INSERT INTO location (location_ref) VALUES (1)\r\nSELECT convert(datetime, 'soon')\r\n"
                u"UPDATE location SET county = 'never' WHERE location_ref = 2")
                .substr(0, 12),
            "!-2147217873");
  EXPECT_EQ(county(), "before");
  // also from inside a block or a procedure, after an earlier error that did not end it
  EXPECT_EQ(run(u"INSERT INTO location (location_ref) VALUES (1)\r\nIF 1 = 1\r\nBEGIN\r\n"
                u"SELECT convert(int, 'x')\r\nEND\r\nUPDATE location SET county = 'after block' WHERE location_ref = 2")
                .substr(0, 12),
            "!-2147217873");
  EXPECT_EQ(county(), "before");
  exec(u"CREATE PROCEDURE usp_failing AS\r\nINSERT INTO location (location_ref) VALUES (1)\r\n"
       u"SELECT convert(int, 'x')\r\nUPDATE location SET county = 'inside' WHERE location_ref = 2");
  EXPECT_EQ(run(u"EXEC usp_failing\r\nUPDATE location SET county = 'after call' WHERE location_ref = 2").substr(0, 12),
            "!-2147217873");
  EXPECT_EQ(county(), "before");
  exec(u"CREATE PROCEDURE usp_duplicate AS INSERT INTO location (location_ref) VALUES (1)");
  EXPECT_EQ(run(u"EXEC usp_duplicate\r\nUPDATE location SET county = 'after duplicate' WHERE location_ref = 2")
                .substr(0, 12),
            "!-2147217873");
  EXPECT_EQ(county(), "after duplicate");
  exec(u"UPDATE location SET county = 'before' WHERE location_ref = 2");
  // an unknown table ends the batch at its statement
  EXPECT_EQ(run(u"UPDATE location SET county = 'before table' WHERE location_ref = 2\r\nSELECT * FROM nowhere\r\n"
                u"UPDATE location SET county = 'after' WHERE location_ref = 2"),
            "!-2147217900 Invalid object name 'nowhere'.");
  EXPECT_EQ(county(), "before table");
  // an unknown column of a table that exists, or a syntax error, rejects the whole batch
  EXPECT_EQ(run(u"UPDATE location SET county = 'changed' WHERE location_ref = 2\r\nSELECT nosuch FROM location"),
            "!-2147217900 Invalid column name 'nosuch'.");
  EXPECT_EQ(run(u"UPDATE location SET county = 'changed' WHERE location_ref = 2\r\nSELECT FROM location"),
            "!-2147217900 Incorrect syntax near 'FROM'.");
  EXPECT_EQ(county(), "before table");
  // RETURN ends the batch without an error
  EXPECT_EQ(run(u"UPDATE location SET county = 'returned' WHERE location_ref = 2\r\nRETURN\r\n"
                u"UPDATE location SET county = 'after' WHERE location_ref = 2"),
            "");
  EXPECT_EQ(county(), "returned");
}

TEST_F(TsqlRulesTest, DateFunctionsAndStyles) {
  check({
      {u"SELECT convert(varchar, dateadd(day, 1, '2024-02-28'), 121), convert(varchar, dateadd(month, 1, '2025-01-31'), 23), "
       u"convert(varchar, dateadd(yy, -1, '2024-02-29'), 23), convert(varchar, dateadd(hour, 25, '2024-12-31 00:00'), 120), "
       u"convert(varchar, dateadd(ms, 2, '2024-01-01'), 121)",
       u"2024-02-29 00:00:00.000|2025-02-28|2023-02-28|2025-01-01 01:00:00|2024-01-01 00:00:00.003"},
      {u"SELECT datediff(day, '2024-01-01', '2024-03-01'), datediff(month, '2024-01-31', '2024-02-01'), "
       u"datediff(year, '2024-12-31', '2025-01-01'), datediff(hour, '2024-01-01 23:59', '2024-01-02 00:01'), "
       u"datediff(minute, '2024-01-01 10:00:59', '2024-01-01 10:01:00'), datediff(week, '2024-01-06', '2024-01-07'), "
       u"datediff(day, '2024-03-01', '2024-01-01')",
       u"60|1|1|1|1|1|-60"},
      {u"SELECT datepart(weekday, '2024-01-01'), datepart(dayofyear, '2024-12-31'), datepart(quarter, '2024-08-15'), "
       u"datepart(week, '2024-01-08'), datename(month, '2024-03-05'), datename(weekday, '2024-03-05'), "
       u"year('2024-03-05'), month('2024-03-05'), day('2024-03-05'), datepart(hh, '2024-03-05 17:45')",
       u"1|366|3|2|March|Tuesday|2024|3|5|17"},
      {u"SELECT datediff(year, date_of_birth, '2024-06-01') FROM individual WHERE individual_ref = 5", u"53"},
      {u"SELECT individual_ref FROM individual WHERE datepart(month, date_of_birth) = 2 AND "
       u"dateadd(day, 1, date_of_birth) > '2024-02-29'",
       u"4"},
      {u"SELECT convert(varchar, date_of_birth + 1, 23), convert(varchar, date_of_birth - 60, 23) FROM individual WHERE "
       u"individual_ref = 4",
       u"2024-03-01|2023-12-31"},
      {u"SELECT CASE WHEN date_of_birth > '01/01/2000' THEN 1 ELSE 0 END FROM individual WHERE individual_ref = 4", u"1"},
      {u"SELECT count(*) FROM individual WHERE date_of_birth < getdate()", u"4"},
      {u"SELECT dateadd(day, 1, 'soon')", u"!-2147217900 Conversion failed when converting date and/or time from character string."},
      {u"SELECT convert(varchar, getdate(), 99)",
       u"!-2147217900 99 is not a valid style number when converting from datetime to a character string."},
  });
  // CONVERT(varchar, datetime, style) for every style, 10:20:30.123 on 5 March 2026 and 2:05 PM
  struct Style {
    int style;
    const char* morning;
    const char* afternoon;
  };
  const Style styles[] = {
      {0, "Mar  5 2026 10:20AM", "Mar  5 2026  2:05PM"},
      {100, "Mar  5 2026 10:20AM", "Mar  5 2026  2:05PM"},
      {1, "03/05/26", "03/05/26"},
      {101, "03/05/2026", "03/05/2026"},
      {2, "26.03.05", "26.03.05"},
      {102, "2026.03.05", "2026.03.05"},
      {3, "05/03/26", "05/03/26"},
      {103, "05/03/2026", "05/03/2026"},
      {4, "05.03.26", "05.03.26"},
      {104, "05.03.2026", "05.03.2026"},
      {5, "05-03-26", "05-03-26"},
      {105, "05-03-2026", "05-03-2026"},
      {6, "05 Mar 26", "05 Mar 26"},
      {106, "05 Mar 2026", "05 Mar 2026"},
      {7, "Mar 05, 26", "Mar 05, 26"},
      {107, "Mar 05, 2026", "Mar 05, 2026"},
      {8, "10:20:30", "14:05:00"},
      {108, "10:20:30", "14:05:00"},
      {9, "Mar  5 2026 10:20:30:123AM", "Mar  5 2026  2:05:00:000PM"},
      {109, "Mar  5 2026 10:20:30:123AM", "Mar  5 2026  2:05:00:000PM"},
      {10, "03-05-26", "03-05-26"},
      {110, "03-05-2026", "03-05-2026"},
      {11, "26/03/05", "26/03/05"},
      {111, "2026/03/05", "2026/03/05"},
      {12, "260305", "260305"},
      {112, "20260305", "20260305"},
      {13, "05 Mar 2026 10:20:30:123", "05 Mar 2026 14:05:00:000"},
      {113, "05 Mar 2026 10:20:30:123", "05 Mar 2026 14:05:00:000"},
      {120, "2026-03-05 10:20:30", "2026-03-05 14:05:00"},
      {121, "2026-03-05 10:20:30.123", "2026-03-05 14:05:00.000"},
      {126, "2026-03-05T10:20:30.123", "2026-03-05T14:05:00"},
  };
  for (const Style& s : styles) {
    const std::u16string n = text::decimal(s.style);
    EXPECT_EQ(u8(outcome(u"SELECT convert(varchar(40), convert(datetime, '2026-03-05 10:20:30.123'), " + n +
                         u"), convert(varchar(40), convert(datetime, '05/03/2026 14:05'), " + n + u")")),
              std::string(s.morning) + "|" + s.afternoon)
        << s.style;
  }
  check({
      // texts read in the order a style names, and the forms that read the same under any date format
      {u"SELECT convert(varchar, convert(datetime, '03/05/2026', 101), 23), convert(varchar, convert(datetime, "
       u"'03/05/2026', 103), 23), convert(varchar, convert(datetime, '03/05/26', 1), 23), convert(varchar, "
       u"convert(datetime, '26/03/05', 11), 23)",
       u"2026-03-05|2026-05-03|2026-03-05|2026-03-05"},
      {u"SELECT convert(varchar, convert(datetime, '2026-03-05T10:20:30'), 120), convert(varchar, convert(datetime, "
       u"'20260305 10:20'), 120), convert(varchar, convert(datetime, '05/03/2026'), 23)",
       u"2026-03-05 10:20:30|2026-03-05 10:20:00|2026-03-05"},
      {u"SELECT convert(datetime, '1700-01-01')",
       u"!-2147217900 The conversion of a varchar data type to a datetime data type resulted in an out-of-range value."},
  });
}

TEST_F(TsqlRulesTest, DatetimesKeepStepsOfThreeHundredthsOfASecond) {
  check({
      {u"SELECT convert(varchar, convert(datetime, '1999-12-31 23:59:59.999'), 121), "
       u"convert(varchar, convert(datetime, '2024-01-01 10:00:00.995'), 121), "
       u"convert(varchar, convert(datetime, '2024-01-01 10:00:00.991'), 121), "
       u"convert(varchar, convert(datetime, '2024-01-01 10:00:00.002'), 121), "
       u"convert(varchar, convert(datetime, '2024-01-01 10:00:00.004'), 121), "
       u"convert(varchar, convert(datetime, '2024-01-01 10:00:00.005'), 121)",
       u"2000-01-01 00:00:00.000|2024-01-01 10:00:00.997|2024-01-01 10:00:00.990|2024-01-01 10:00:00.003|"
       u"2024-01-01 10:00:00.003|2024-01-01 10:00:00.007"},
      {u"UPDATE individual SET date_of_birth = '31/12/1999 23:59:59.999' WHERE individual_ref = 1\r\n"
       u"SELECT convert(varchar, date_of_birth, 121) FROM individual WHERE individual_ref = 1",
       u"2000-01-01 00:00:00.000"},
      {u"SELECT count(*) FROM individual WHERE date_of_birth = '1999-12-31 23:59:59.998'", u"1"},
  });
}

TEST_F(TsqlRulesTest, NumbersKeepSqlServersTypesAndScales) {
  check({
      {u"SELECT convert(varchar, 2 * 1.5), convert(varchar, 1.50 + 1), convert(varchar, 10 / 4), "
       u"convert(varchar, 10 / 4.0), convert(varchar, 1.0 / 3), convert(varchar, cast(5 AS decimal(6, 2)))",
       u"3.0|2.50|2|2.500000|0.333333|5.00"},
      {u"SELECT 7 % 3, -7 / 2, 2 + 3 * 4, (2 + 3) * 4, convert(varchar, cast(2.5 AS float) * 2)", u"1|-3|14|20|5"},
      {u"SELECT sum(region1), avg(region1), count(region1), count(*), max(region2) FROM location", u"10|5|2|3|2"},
      {u"SELECT avg(x) FROM (SELECT 3 AS x UNION ALL SELECT 4) AS t", u"3"},
      {u"SELECT round(2.345, 2), round(1234, -2), round(-2.5, 0), ceiling(1.2), floor(-1.5), abs(-3)",
       u"2.35|1200|-3|2|-2|3"},
      {u"SELECT 1 / 0", u"!-2147217900 Divide by zero error encountered."},
      // a text beside a number becomes a number
      {u"SELECT '1' + region1, region1 + ' 2 ' FROM location WHERE location_ref = 1", u"8|9"},
      {u"SELECT 'x' + region1 FROM location WHERE location_ref = 1",
       u"!-2147217900 Conversion failed when converting the varchar value 'x' to data type int."},
      {u"SELECT town + 1 FROM location WHERE location_ref = 1",
       u"!-2147217900 Conversion failed when converting the varchar value 'Leeds' to data type int."},
      {u"SELECT convert(int, ' 42 '), convert(int, ''), convert(varchar, region1) + 'km' FROM location WHERE "
       u"location_ref = 1",
       u"42|0|7km"},
      {u"SELECT convert(int, '4.2')",
       u"!-2147217900 Conversion failed when converting the varchar value '4.2' to data type int."},
      {u"SELECT convert(decimal(5, 1), '4.25'), convert(decimal(5, 1), 'x')",
       u"!-2147217900 Error converting data type varchar to numeric."},
  });
}

TEST_F(TsqlRulesTest, NamesAreBoundAsSqlServerBindsThem) {
  check({
      {u"SELECT a2.town FROM location a1", u"!-2147217900 The multi-part identifier \"a2.town\" could not be bound."},
      // a table used in an ON before it is joined
      {u"SELECT count(*) FROM location a1 JOIN individual_loc a2 ON a3.location_ref = a2.location_ref "
       u"JOIN location a3 ON a3.location_ref = a1.location_ref",
       u"!-2147217900 The multi-part identifier \"a3.location_ref\" could not be bound."},
      {u"SELECT count(*) FROM location a1, individual_loc a2 JOIN individual a3 ON a3.individual_ref = a1.location_ref",
       u"!-2147217900 The multi-part identifier \"a1.location_ref\" could not be bound."},
      {u"SELECT l.town FROM location l WHERE location.town = 'Leeds'",
       u"!-2147217900 The multi-part identifier \"location.town\" could not be bound."},
      {u"SELECT location.town, dbo.location.county FROM dbo.location WHERE location.location_ref = 1",
       u"Leeds|West Yorkshire"},
      {u"SELECT nosuch FROM location", u"!-2147217900 Invalid column name 'nosuch'."},
      {u"SELECT location_ref FROM location, individual_loc", u"!-2147217900 Ambiguous column name 'location_ref'."},
      {u"SELECT count(*) FROM location l, location l", u"!-2147217900 The objects \"l\" and \"l\" in the FROM clause have "
                                                      u"the same exposed names. Use correlation names to distinguish "
                                                      u"them."},
      {u"SELECT nofunc(1)", u"!-2147217900 'nofunc' is not a recognized built-in function name."},
      {u"SELECT left('a')", u"!-2147217900 The left function requires 2 argument(s)."},
      {u"SELECT @nope", u"!-2147217900 Must declare the scalar variable \"@nope\"."},
      {u"SELECT 1 AS a UNION ALL SELECT 'x'",
       u"!-2147217900 Conversion failed when converting the varchar value 'x' to data type int."},
      {u"SELECT 1 UNION SELECT 1, 2",
       u"!-2147217900 All queries combined using a UNION, INTERSECT or EXCEPT operator must have an equal number of "
       u"expressions in their target lists."},
      // correlated subqueries see the outer query's tables
      {u"SELECT (SELECT count(*) FROM individual_loc x WHERE x.location_ref = l.location_ref) FROM location l ORDER BY "
       u"l.location_ref",
       u"2;1;0"},
  });
}

TEST_F(TsqlRulesTest, ExpressionsWithoutAnAliasHaveNoName) {
  SKIP_ON_POSTGRES("PostgreSQL, as SQL Server, refuses an aggregate beside columns without GROUP BY, which this query of the embedded engine uses");
  auto rs = db::open(connection_string_)->execute(
      u"SELECT 1 + 1, town AS t, town, l.county, (town), 'x' AS [quoted name], max(region1), @@ROWCOUNT, * FROM "
      u"location l WHERE location_ref = 1");
  std::vector<std::string> names;
  for (std::size_t i = 0; i < 8; ++i) names.push_back(u8(rs->column_name(i)));
  EXPECT_EQ(names, (std::vector<std::string>{"", "t", "town", "county", "town", "quoted name", "", ""}));
  EXPECT_EQ(u8(rs->column_name(8)), "location_ref");
  EXPECT_EQ(u8(automation::to_string(rs->value(u"t"))), "Leeds");
}

TEST_F(TsqlRulesTest, InsertWithoutAColumnListTakesTheColumnsButTheIdentityKey) {
  check({
      {u"INSERT INTO lookup_type VALUES ('XX', 'Test')\r\nSELECT lookup_type_ref, lookup_type_code, description FROM "
       u"lookup_type WHERE lookup_type_code = 'xx'",
       u"2|XX|Test"},
      {u"INSERT INTO lookup_type VALUES ('XX')",
       u"!-2147217900 Column name or number of supplied values does not match table definition."},
      {u"INSERT INTO lookup_type (lookup_type_code, description) VALUES ('YY')",
       u"!-2147217900 There are more columns in the INSERT statement than values specified in the VALUES clause. The "
       u"number of values in the VALUES clause must match the number of columns specified in the INSERT statement."},
  });
}

TEST_F(TsqlRulesTest, EveryNodeKindInItsPlaces) {
  check({
      // literals, NULL and IS NULL
      {u"SELECT count(*), sum(CASE WHEN town IS NULL THEN 1 ELSE 0 END) FROM location WHERE NOT town IS NOT NULL", u"1|1"},
      {u"SELECT NULL, 'x' + NULL, N'ünï', 0x41", u"NULL|NULL|ünï|A"},
      // unary and binary operators in the select list, WHERE, ORDER BY
      {u"SELECT -region1, ~region1, region1 & 3, region1 | 8, region1 ^ 1 FROM location WHERE region1 * 2 = 14",
       u"-7|-8|3|15|6"},
      {u"SELECT town FROM location WHERE town IS NOT NULL ORDER BY len(town) DESC, region1 + 0", u"Leeds;York"},
      // CASE in GROUP BY and ORDER BY
      {u"SELECT CASE WHEN region1 > 5 THEN 'big' ELSE 'small' END AS s, count(*) FROM location "
       u"GROUP BY CASE WHEN region1 > 5 THEN 'big' ELSE 'small' END ORDER BY s",
       u"big|1;small|2"},
      // subqueries: EXISTS, NOT EXISTS, IN, scalar in an arithmetic
      {u"SELECT town FROM location l WHERE EXISTS (SELECT 1 FROM individual_loc x WHERE x.location_ref = l.location_ref) "
       u"ORDER BY town",
       u"Leeds;York"},
      {u"SELECT count(*) FROM location l WHERE NOT EXISTS (SELECT 1 FROM individual_loc x WHERE x.location_ref = "
       u"l.location_ref)",
       u"1"},
      {u"SELECT count(*) FROM individual WHERE individual_ref IN (SELECT individual_ref FROM individual_loc WHERE type = 30)",
       u"2"},
      {u"SELECT (SELECT max(region1) FROM location) * 2, region1 FROM location WHERE region1 = (SELECT min(region1) FROM "
       u"location)",
       u"14|3"},
      // BETWEEN, IN of numbers, LEFT JOIN, HAVING
      {u"SELECT count(*) FROM location WHERE region1 BETWEEN 3 AND 7 AND location_ref NOT IN (5, 6)", u"2"},
      {u"SELECT l.location_ref, count(x.ind_loc_ref) FROM location l LEFT JOIN individual_loc x ON x.location_ref = "
       u"l.location_ref GROUP BY l.location_ref HAVING count(x.ind_loc_ref) < 2 ORDER BY 1",
       u"2|1;3|0"},
      // functions of the null family, texts joined
      {u"SELECT coalesce(town, county, 'none'), isnull(region2, 0) + 1, town + ', ' + isNull(county, '?') FROM location "
       u"ORDER BY location_ref",
       u"Leeds|1|Leeds, West Yorkshire;York|3|York, North Yorkshire;none|1|NULL"},
      {u"SELECT concat(town, NULL, '!', region1), iif(region1 > 5, 'yes', 'no') FROM location WHERE location_ref = 1",
       u"Leeds!7|yes"},
      // common tables, derived tables and UNION with ORDER BY
      {u"WITH t AS (SELECT town FROM location WHERE town IS NOT NULL) SELECT town FROM t UNION ALL SELECT 'Bath' ORDER BY 1",
       u"Bath;Leeds;York"},
      {u"SELECT d.n FROM (SELECT region1 * 10 AS n FROM location) AS d WHERE d.n > 30", u"70"},
      {u"SELECT d.a + d.b FROM (SELECT region1, region1 * 10 FROM location UNION SELECT 1, 2) AS d (a, b) ORDER BY 1",
       u"NULL;3;33;77"},
      {u"SELECT TOP 2 surname FROM individual ORDER BY individual_ref DESC", u"Émile;apple"},
      {u"WITH c (ref, n) AS (SELECT location_ref, count(*) FROM individual_loc GROUP BY location_ref) "
       u"SELECT l.town, c.n FROM location l RIGHT JOIN c ON c.ref = l.location_ref ORDER BY c.n",
       u"York|1;Leeds|2"},
      {u"SELECT count(*) FROM location l FULL JOIN (individual_loc x JOIN individual i ON i.individual_ref = "
       u"x.individual_ref) ON x.location_ref = l.location_ref",
       u"4"},
      {u"SELECT DISTINCT TOP 1 x.type FROM individual_loc x ORDER BY x.type DESC", u"31"},
      {u"DELETE x FROM individual_loc x JOIN location l ON l.location_ref = x.location_ref WHERE "
       u"l.town = 'leeds'\r\nSELECT count(*) FROM individual_loc",
       u"1"},
      {u"UPDATE location SET county = NULL, region2 = region1 * 2 WHERE town IN (SELECT 'york')\r\n"
       u"SELECT isNull(county, '-') + '|' + convert(varchar, region2) FROM location WHERE location_ref = 2",
       u"-|6"},
      // variables, IF, blocks, @@ROWCOUNT
      {u"DECLARE @n int = 1, @s varchar(10)\r\nSET @s = 'York'\r\nSELECT TOP (@n) town FROM location WHERE town <> @s",
       u"Leeds"},
      {u"IF EXISTS (SELECT 1 FROM location WHERE town = 'york ') SELECT 'yes' ELSE SELECT 'no'", u"yes"},
      {u"IF (SELECT count(*) FROM location) > 5\r\nBEGIN\r\nSELECT 'many'\r\nEND\r\nELSE\r\nBEGIN\r\n"
       u"UPDATE location SET region2 = 5 WHERE region1 > 1\r\nSELECT @@ROWCOUNT\r\nEND",
       u"2"},
      {u"DECLARE @d datetime = '31/01/2025'\r\nSET @d = dateadd(month, 1, @d)\r\nSELECT convert(varchar, @d, 106)",
       u"28 Feb 2025"},
      {u"BEGIN TRANSACTION\r\nUPDATE location SET town = 'Gone' WHERE location_ref = 1\r\nROLLBACK\r\n"
       u"SELECT town, @@TRANCOUNT FROM location WHERE location_ref = 1",
       u"Leeds|0"},
  });
}

TEST_F(TsqlRulesTest, ProceduresCallProceduresWithSqlServersRules) {
  exec(u"CREATE PROCEDURE usp_town @ref int, @suffix varchar(5) = '!'\r\nAS\r\n"
       u"IF @ref < 0 RETURN -1\r\nSELECT town + @suffix AS t FROM location WHERE location_ref = @ref\r\nRETURN @ref * 10");
  exec(u"CREATE PROCEDURE usp_outer @ref int AS\r\nDECLARE @r int\r\nEXEC @r = usp_town @ref, @suffix = '?'\r\n"
       u"SELECT @r AS r");
  check({
      {u"EXEC usp_town 2", u"York!"},
      {u"EXEC usp_town @ref = 1, @suffix = DEFAULT", u"Leeds!"},
      {u"EXEC usp_outer 1", u"Leeds?"},
      {u"DECLARE @r int\r\nEXEC @r = usp_town -5\r\nSELECT @r", u"-1"},
      {u"EXEC usp_town", u"!-2147217900 Procedure or function 'usp_town' expects parameter '@ref', which was not supplied."},
      {u"EXEC usp_town 1, '!', 3", u"!-2147217900 Procedure or function usp_town has too many arguments specified."},
      {u"EXEC usp_nowhere", u"!-2147217900 Could not find stored procedure 'usp_nowhere'."},
  });
  // a procedure that calls itself ends at SQL Server's nesting limit
  exec(u"CREATE PROCEDURE usp_forever AS EXEC usp_forever");
  EXPECT_EQ(u8(outcome(u"EXEC usp_forever")),
            "!-2147217900 Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32).");
}

}  // namespace
}  // namespace brenmoor254::testing
