// Connections of the database client: connection strings, the per-thread pool, values of a
// result, concurrent writers, and files the sqlite3 shell can read.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/db/client.h"
#include "platform/db/connection_string.h"
#include "platform/text/dates.h"
#include "support/fixtures.h"
#include "support/process.h"

namespace brenmoor254::testing {
namespace {

using automation::VarType;
namespace errnum = automation::errnum;

TEST(ConnectionStringTest, KeysIgnoreCaseAndValuesMayBeBraced) {
  const auto cs = db::ConnectionString::parse(u" driver = {SQLite3} ;DATABASE={/tmp/a;b}}c.db}; Extra=1;junk;last=x");
  EXPECT_EQ(u8(cs.get(u"Driver").value()), "SQLite3");
  EXPECT_EQ(u8(cs.get(u"database").value()), "/tmp/a;b}c.db");
  EXPECT_EQ(u8(cs.get(u"EXTRA").value()), "1");
  EXPECT_EQ(u8(cs.get(u"last").value()), "x");
  EXPECT_FALSE(cs.get(u"junk").has_value());
  EXPECT_FALSE(db::ConnectionString::parse(u"").get(u"Driver").has_value());
}

TEST(OpenTest, ConnectionFailuresAreTheConnectionError) {
  TempDir dir;
  const std::u16string folder = text::from_utf8(dir.path().string());
  const std::u16string cases[] = {
      u"",
      u"Driver={SQL Server};Server=db;Database=members",
      u"Driver=SQLite",
      u"Driver=SQLite;Database=" + folder,                          // a directory
      u"Driver=SQLite;Database=" + folder + u"/missing/dir/x.db",  // a folder that does not exist
      u"driver=sqlite3;database=" + folder + u"/new.db",            // a file that does not exist
  };
  for (const auto& cs : cases)
    EXPECT_EQ(error_number([&] { db::open(cs); }), errnum::DbConnection) << u8(cs);
  EXPECT_FALSE(std::filesystem::exists(dir.file("new.db")));
  // the driver name in any letter case opens a database init-db made
  db::create_database(dir.file("new.db"), false);
  EXPECT_EQ(error_number([&] { db::open(u"driver=sqlite3;database=" + folder + u"/new.db")->execute(u"SELECT 1"); }), 0);
  db::release_thread_pool();
}

class ConnectionTest : public DatabaseTest {};

TEST_F(ConnectionTest, ValuesArriveAsVariants) {
  exec(u"INSERT INTO individual (individual_ref, surname, date_of_birth) VALUES (7, 'Smith', '1971-05-14 10:30:00.000')");
  auto conn = db::open(connection_string_);
  auto rs = conn->execute(
      u"SELECT individual_ref, 3000000000 AS big, 2.5 AS half, surname, title, date_of_birth, "
      u"ParameterPublic FROM individual LEFT JOIN ReportParameter ON 1 = 0");
  ASSERT_FALSE(rs->eof());
  EXPECT_EQ(rs->record_count(), 1);
  EXPECT_EQ(rs->column_count(), 7u);
  EXPECT_EQ(u8(rs->column_name(1)), "big");
  EXPECT_EQ(rs->value(0).type(), VarType::Long);
  EXPECT_EQ(rs->value(0).as_long(), 7);
  EXPECT_EQ(rs->value(1).type(), VarType::Double);
  EXPECT_EQ(rs->value(1).as_double(), 3000000000.0);
  EXPECT_EQ(rs->value(2).type(), VarType::Double);
  EXPECT_EQ(u8(rs->value(u"SURNAME").as_string()), "Smith");
  EXPECT_TRUE(rs->value(u"title").is_null());
  ASSERT_EQ(rs->value(u"Date_Of_Birth").type(), VarType::Date);
  EXPECT_EQ(rs->value(5).as_date(), text::make_date(text::DateParts{1971, 5, 14, 10, 30}));
  EXPECT_EQ(error_number([&] { rs->value(u"nosuch"); }), errnum::ItemNotFound);
  EXPECT_EQ(error_number([&] { rs->value(9); }), errnum::ItemNotFound);
  rs->move_next();
  EXPECT_TRUE(rs->eof());
  EXPECT_EQ(error_number([&] { rs->value(0); }), errnum::NoCurrentRecord);
  EXPECT_EQ(error_number([&] { rs->move_next(); }), errnum::NoCurrentRecord);
  // a statement without a result gives an empty one
  auto none = conn->execute(u"UPDATE individual SET surname = 'Jones'");
  EXPECT_TRUE(none->eof());
  EXPECT_EQ(none->column_count(), 0u);
  EXPECT_EQ(none->record_count(), 0);
  conn->close();
  EXPECT_NE(error_number([&] { conn->execute(u"SELECT 1"); }), 0);
}

TEST_F(ConnectionTest, OpeningPerStatementReusesTheThreadsHandles) {
  SKIP_ON_POSTGRES("about the embedded engine's own handles");
  // the TEMP table lives in the pooled handle, so a later logical connection sees it
  db::open(connection_string_)->execute(u"CREATE TEMP TABLE pooled (x int)");
  EXPECT_EQ(error_number([&] { db::open(connection_string_)->execute(u"SELECT count(*) FROM pooled"); }), 0);
  // two connections open at once get handles of their own
  auto a = db::open(connection_string_);
  auto b = db::open(connection_string_);
  a->execute(u"INSERT INTO location (town) VALUES ('A')");
  b->execute(u"INSERT INTO location (town) VALUES ('B')");
  EXPECT_EQ(automation::to_long(a->last_identity()), 1);
  EXPECT_EQ(automation::to_long(b->last_identity()), 2);
  // a file replaced under the pool is opened afresh
  a.reset();
  b.reset();
  db::create_database(db_path_, false, true);
  EXPECT_EQ(u8(scalar(u"SELECT count(*) FROM location")), "0");
}

TEST_F(ConnectionTest, CachedStatementsFollowASchemaChangedByAnotherConnection) {
  SKIP_ON_POSTGRES("PostgreSQL has no schema version to watch: a table another connection makes again is not looked up again there");
  auto a = db::open(connection_string_);
  auto b = db::open(connection_string_);
  a->execute(u"CREATE TABLE recreated (a varchar(10), b datetime)");
  a->execute(u"CREATE PROCEDURE usp_readRecreated AS SELECT * FROM recreated");
  a->execute(u"INSERT INTO recreated (a, b) VALUES ('x', '01/02/2025')");
  const std::u16string query = u"SELECT * FROM recreated";
  auto before = a->execute(query);
  EXPECT_EQ(u8(before->column_name(0)), "a");
  EXPECT_EQ(before->value(1).type(), VarType::Date);
  EXPECT_EQ(a->call_procedure(u"usp_readRecreated", {}).rows->value(1).type(), VarType::Date);
  // the other connection makes the table again with its columns the other way round: first for
  // the procedure, then back again for the cached query
  b->execute(u"DROP TABLE recreated");
  b->execute(u"CREATE TABLE recreated (b datetime, a varchar(10))");
  b->execute(u"INSERT INTO recreated (a, b) VALUES ('y', '03/04/2025')");
  for (int run = 0; run < 2; ++run) {
    auto called = a->call_procedure(u"usp_readRecreated", {});
    EXPECT_EQ(u8(called.rows->column_name(1)), "a") << run;
    EXPECT_EQ(called.rows->value(0).type(), VarType::Date) << run;
  }
  EXPECT_EQ(u8(a->execute(query)->column_name(0)), "b");
  b->execute(u"DROP TABLE recreated");
  b->execute(u"CREATE TABLE recreated (n int, b datetime, a varchar(10))");
  b->execute(u"INSERT INTO recreated (n, a, b) VALUES (1, 'y', '03/04/2025')");
  for (int run = 0; run < 2; ++run) {
    auto after = a->execute(query);
    EXPECT_EQ(after->column_count(), 3u) << run;
    EXPECT_EQ(u8(after->column_name(1)), "b") << run;
    ASSERT_EQ(after->value(u"b").type(), VarType::Date) << run;
    EXPECT_EQ(after->value(u"b").as_date(), text::make_date(text::DateParts{2025, 4, 3})) << run;
    EXPECT_EQ(u8(automation::to_string(after->value(u"a"))), "y") << run;
  }
}

TEST_F(ConnectionTest, ATransactionLeftOpenEndsWithItsConnection) {
  // the batch fails after it began a transaction: closing the connection rolls it back
  EXPECT_EQ(error_number([&] {
              db::open(connection_string_)->execute(u"BEGIN TRANSACTION\r\nINSERT INTO location (location_ref, town) "
                                                    u"VALUES (1, 'A')\r\nINSERT INTO location (location_ref) VALUES (1)");
            }),
            errnum::DbConstraint);
  {
    auto open_left = db::open(connection_string_);
    open_left->execute(u"BEGIN TRANSACTION\r\nINSERT INTO location (town) VALUES ('B')");
  }
  // the next connection on the pooled handle commits its statement on its own
  db::open(connection_string_)->execute(u"INSERT INTO location (town) VALUES ('C')");
  std::string seen;
  std::thread other([&] {
    seen = u8(automation::to_string(
        db::open(connection_string_)->execute(u"SELECT count(*) FROM location WHERE town = 'C'")->value(0)));
    seen += u8(automation::to_string(db::open(connection_string_)->execute(u"SELECT count(*) FROM location")->value(0)));
    db::release_thread_pool();
  });
  other.join();
  EXPECT_EQ(seen, "11");
}

TEST_F(ConnectionTest, ConcurrentWritersBothSucceed) {
  constexpr int kRows = 40;
  auto writer = [&](const char16_t* town, int& failures) {
    for (int i = 0; i < kRows; ++i) {
      try {
        db::open(connection_string_)->execute(u"INSERT INTO location (town) VALUES ('" + std::u16string(town) + u"')");
      } catch (const automation::Error&) {
        ++failures;
      }
    }
    db::release_thread_pool();
  };
  int fa = 0, fb = 0;
  std::thread ta(writer, u"A", std::ref(fa));
  std::thread tb(writer, u"B", std::ref(fb));
  ta.join();
  tb.join();
  EXPECT_EQ(fa, 0);
  EXPECT_EQ(fb, 0);
  EXPECT_EQ(u8(scalar(u"SELECT count(*) FROM location WHERE town = 'A'")), std::to_string(kRows));
  EXPECT_EQ(u8(scalar(u"SELECT count(*) FROM location WHERE town = 'B'")), std::to_string(kRows));
  EXPECT_EQ(u8(scalar(u"SELECT max(location_ref) FROM location")), std::to_string(2 * kRows));
}

TEST_F(ConnectionTest, TwoThreadsWriteInTurnWhileOneHoldsATransaction) {
  // The first connection holds a transaction with a write in it; the other thread's write waits
  // for it and goes in after it, however the transaction ends.
  struct Case {
    const char16_t* name;
    const char16_t* end;  // run on the first connection once the other thread is writing; null: closed
    const char16_t* first_kept;
  };
  const Case cases[] = {
      {u"committed", u"COMMIT TRANSACTION", u"1"},
      {u"rolled back", u"ROLLBACK TRANSACTION", u"0"},
      {u"left open and closed", nullptr, u"0"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.name));
    const std::u16string first = u"first" + text::decimal(++n), second = u"second" + text::decimal(n);
    auto holder = db::open(connection_string_);
    holder->execute(u"BEGIN TRANSACTION\r\nINSERT INTO location (town) VALUES ('" + first + u"')");
    std::promise<void> writing;
    int failures = 0;
    std::thread other([&] {
      writing.set_value();
      try {
        db::open(connection_string_)->execute(u"INSERT INTO location (town) VALUES ('" + second + u"')");
      } catch (const automation::Error&) {
        ++failures;
      }
      db::release_thread_pool();
    });
    writing.get_future().wait();
    if (c.end) holder->execute(c.end);
    holder.reset();
    other.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(scalar(u"SELECT count(*) FROM location WHERE town = '" + first + u"'"), c.first_kept);
    EXPECT_EQ(scalar(u"SELECT count(*) FROM location WHERE town = '" + second + u"'"), u"1");
  }
  // a write that failed gives the turn back as well
  exec(u"INSERT INTO location (location_ref, town) VALUES (1000, 'taken')");
  EXPECT_EQ(error_number([&] { exec(u"INSERT INTO location (location_ref, town) VALUES (1000, 'again')"); }),
            errnum::DbConstraint);
  int failures = 0;
  std::thread other([&] {
    try {
      db::open(connection_string_)->execute(u"INSERT INTO location (town) VALUES ('after a failure')");
    } catch (const automation::Error&) {
      ++failures;
    }
    db::release_thread_pool();
  });
  other.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(scalar(u"SELECT count(*) FROM location WHERE town = 'after a failure'"), u"1");
}

TEST(CreateDatabaseTest, RefusesAnExistingFileUnlessOverwriting) {
  TempDir dir;
  const std::string path = dir.file("site.db");
  db::create_database(path, false);
  EXPECT_NE(error_number([&] { db::create_database(path, false); }), 0);
  db::create_database(path, true, true);
  const std::u16string cs = u"Driver=SQLite;Database=" + text::from_utf8(path);
  EXPECT_EQ(u8(automation::to_string(db::open(cs)->execute(u"SELECT lookup_full_desc FROM lookup l JOIN lookup_type t "
                                                           u"ON t.lookup_type_ref = l.lookup_type_ref WHERE "
                                                           u"t.lookup_type_code = 'CTRY' AND l.lookup_code = 'UK'")
                                         ->value(0))),
            "United Kingdom");
  db::release_thread_pool();
}

TEST(CreateDatabaseTest, TheSqliteShellReadsTheFile) {
  if (!std::filesystem::exists("/usr/bin/sqlite3")) GTEST_SKIP() << "sqlite3 shell not installed";
  TempDir dir;
  const std::string path = dir.file("shell.db");
  db::create_database(path, true);
  auto shell = [&](const std::string& sql) { return run_process({"/usr/bin/sqlite3", "-batch", path, sql}).output; };
  const std::string tables = shell(".tables");
  for (const char* t : {"individual", "location", "web_config", "web_mailmerge", "ReportParameter", "sys_procedures"})
    EXPECT_NE(tables.find(t), std::string::npos) << t << " in " << tables;
  EXPECT_EQ(shell("SELECT data_type FROM information_schema_columns WHERE table_name = 'individual' AND column_name = "
                  "'date_of_birth';"),
            "datetime\n");
  // and writes it: the engine reads what the shell wrote
  shell("UPDATE web_config SET setting = 'True' WHERE global_config = 'globalShowLabel';");
  const std::u16string cs = u"Driver=SQLite;Database=" + text::from_utf8(path);
  EXPECT_EQ(u8(automation::to_string(
                db::open(cs)->execute(u"SELECT setting FROM web_config WHERE global_config = 'GLOBALSHOWLABEL'")->value(0))),
            "True");
  db::release_thread_pool();
}

class SampleQueriesTest : public SampleDatabaseTest {};

TEST_F(SampleQueriesTest, QueriesOfTheComponentRunOnTheSampleData) {
  EXPECT_EQ(rows(u"SELECT ip.value AS programmeValue, convert(varchar, ip.start_date, 106) AS programmeStart, "
                 u"convert(varchar, ip.end_date, 106) AS programmeEnd, ips.lookup_full_desc AS programmeStatus, "
                 u"cgl.lookup_full_desc AS programmeGrade, cp.description AS programmeName, cpu.lookup_full_desc AS "
                 u"programmeUnit FROM cpd_programme cp, ind_programme ip LEFT JOIN lookup ips ON ip.status = "
                 u"ips.lookup_ref LEFT JOIN cpd_grade cg ON ip.grade_ref = cg.grade_ref LEFT JOIN lookup cgl ON "
                 u"cg.grade_lookup_ref = cgl.lookup_ref, lookup cpu WHERE cp.programme_ref = ip.programme_ref AND "
                 u"cpu.lookup_ref = cp.unit AND ip.ind_prog_ref = 1"),
            (std::vector<std::vector<std::u16string>>{{u"42", u"01 Jan 2024", u"31 Dec 2025", u"Active", u"Member",
                                                        u"Continuing Professional Development", u"Hours"}}));
  const auto periods = rows(
      u"SELECT cp.period_ref AS periodRef, cp.description AS periodDesc, ip.value AS periodValue, convert(varchar, "
      u"ip.start_date, 106) AS periodStart, convert(varchar, ip.end_date, 106) AS periodEnd, cgl.lookup_full_desc AS "
      u"periodGrade, cc.description AS courseDesc, ic.value AS courseValue, ic.detail AS courseDescription, "
      u"isNull(co.description, '') AS obj_desc, convert(varchar, ic.start_date, 106) AS courseStart, convert(varchar, "
      u"ic.end_date, 106) AS courseEnd FROM ind_period ip  LEFT JOIN cpd_grade cg ON ip.grade_ref = cg.grade_ref LEFT "
      u"JOIN lookup cgl ON cg.grade_lookup_ref = cgl.lookup_ref, cpd_period cp, ind_cpd ic LEFT JOIN cpd_source cs ON "
      u"cs.ind_cpd_ref = ic.ind_CPD_ref LEFT JOIN cpd_object co ON co.object_ref = cs.object_ref, cpd_course cc WHERE "
      u"cp.period_ref = ip.period_ref AND cc.course_ref = ic.course_ref AND ip.ind_period_ref = ic.ind_period_ref AND "
      u"ip.ind_prog_ref = 1 ORDER BY ip.start_date asc, ip.end_date asc, ic.start_date asc, ic.end_date asc");
  ASSERT_EQ(periods.size(), 3u);
  EXPECT_EQ(u8(periods[0][6] + u"|" + periods[0][9] + u"|" + periods[0][10]), "Boundary surveying|Course certificate|11 Mar 2024");
  EXPECT_EQ(u8(periods[1][6] + u"|" + periods[1][9]), "Party wall practice|");
  EXPECT_EQ(u8(periods[2][1] + u"|" + periods[2][5] + u"|" + periods[2][9]), "Year 2025|Fellow|Reflective log");

  EXPECT_EQ(rows(u"SELECT m.merge_field , m.merge_description FROM web_mailmerge m JOIN web_mailmerge_permission p ON "
                 u"p.web_mailmerge_ref = m.web_mailmerge_ref AND web_mailmerge_group_ref = 1 ORDER BY m.merge_description"),
            (std::vector<std::vector<std::u16string>>{{u"[ACCOUNT]", u"Account name"},
                                                      {u"[FORENAME]", u"Forename"},
                                                      {u"[FULLNAME]", u"Full name"},
                                                      {u"[MEMBERNO]", u"Member number"}}));
  const std::u16string full = scalar(u"SELECT merge_sql FROM web_mailmerge WHERE merge_field = '[FULLNAME]'");
  EXPECT_EQ(u8(scalar(text::replace_all(full, u"[/MEM]", u"1"))), "Mrs Margaret Anne O'Neill");
  EXPECT_EQ(u8(scalar(u"SELECT value FROM app_profile WHERE section = 'LabelName' AND entry = 'Salutation'")),
            "Dear <Title> <Surname>");
  EXPECT_EQ(u8(scalar(u"SELECT count(lookup_ref) FROM lookup WHERE lookup_ref = 12 AND lookup_code like 'FAX%'")), "1");
  EXPECT_EQ(u8(scalar(u"SELECT isNull(l.lookup_full_desc, '') AS lfd FROM lookup l, lookup_type lt WHERE "
                      u"l.lookup_type_ref = lt.lookup_type_ref AND lt.lookup_type_code = 'CTRY' AND (l.valid_to is null "
                      u"OR l.valid_to > getdate()) ORDER BY l.lookup_full_desc")),
            "France");
}

TEST_F(SampleQueriesTest, ContactAndSearchQueriesRunOnTheSampleData) {
  EXPECT_EQ(rows(u"SELECT l.location_ref, isNull(ll.Differentiator, '') AS differentiator, isNull(l.display_name, '') AS "
                 u"display_name, isNull(ll.main_location, '') AS main_location, isNull(ll.type, '') AS type, "
                 u"isNull(l.address1, '') AS address1, isNull(l.address2, '') AS address2, isNull(l.postcode, '') AS "
                 u"postcode, isNull(l.country_ref, 0) AS country_ref, isNull(ll.comments, '') AS comments FROM "
                 u"individual_loc ll JOIN location l ON l.location_ref = ll.location_ref  WHERE ll.ind_loc_ref = 1"),
            (std::vector<std::vector<std::u16string>>{{u"1", u"", u"12 Moor Lane, Brenmoor, North Yorkshire", u"Y", u"30",
                                                        u"Moor Lane", u"", u"BR1 2AB", u"1", u""}}));
  EXPECT_EQ(rows(u"SELECT member_ref,member.individual_ref FROM member INNER JOIN individual a0 ON a0.individual_ref = "
                 u"member.individual_ref INNER JOIN individual_loc a3 ON a3.individual_ref = member.individual_ref INNER "
                 u"JOIN location a4 ON a4.location_ref = a3.location_ref WHERE 1=1  AND a0.surname = 'o''neill' AND "
                 u"a4.postcode = 'br1 2ab'"),
            (std::vector<std::vector<std::u16string>>{{u"1", u"1"}}));
  EXPECT_EQ(rows(u"SELECT member_ref,member.individual_ref FROM member INNER JOIN email a0 ON a0.individual_ref = "
                 u"member.individual_ref INNER JOIN lookup e ON e.lookup_ref = a0.type AND e.lookup_code not like 'WWW%' "
                 u"WHERE 1=1  AND a0.email_address = 'MARGARET.ONEILL@example.org'"),
            (std::vector<std::vector<std::u16string>>{{u"1", u"1"}}));
  EXPECT_EQ(u8(scalar(u"SELECT isNull(o.company_name + ' ', '') + isNull(i.forenames + ' ', '') + isNull(i.surname + ' ', "
                      u"'') + '(' + e.email_address + ')' FROM email e LEFT JOIN individual i ON i.individual_ref = "
                      u"e.individual_ref LEFT JOIN organisation o ON o.organisation_ref = e.organisation_ref WHERE "
                      u"e.email_ref IN (2)")),
            "Brenmoor Surveying Ltd (office@brenmoor-surveying.example)");
  EXPECT_EQ(u8(scalar(u"SELECT l.lookup_code AS lookup_code FROM lookup l, telephone t WHERE l.lookup_ref = t.type AND "
                      u"t.telephone_ref =3")),
            "FAX");
  EXPECT_EQ(u8(scalar(u"SELECT isNull(individual_ref,0) FROM email WHERE email_ref= 2")), "0");
}

}  // namespace
}  // namespace brenmoor254::testing
