// The ODBC client against a real PostgreSQL server (psqlODBC), checked through libpq.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include "frame/general.h"
#include "platform/db/client.h"
#include "platform/db/odbc/odbc_connection.h"
#include "platform/text/dates.h"
#include "support/fixtures.h"
#include "support/postgres_server.h"

namespace brenmoor254::testing {
namespace {

namespace errnum = automation::errnum;
using automation::VarType;

class PostgresClient : public PostgresTest {};

TEST_F(PostgresClient, ValuesArriveAsVariantsByPositionAndByName) {
  pq("INSERT INTO individual (individual_ref, surname, forenames, date_of_birth, type, comments) VALUES "
     "(7, 'Zoë Ærø', 'Ann', '1970-03-04 05:06:07.890', 3000000, NULL)");
  pq("INSERT INTO ind_programme (ind_prog_ref, individual_ref, value) VALUES (1, 7, 12.5)");
  pq("INSERT INTO ReportParameter (ReportParameter_REF, ParameterPublic) VALUES (1, 1)");
  auto conn = db::open(connection_string_);
  auto rs = conn->execute(u"SELECT individual_ref, surname, date_of_birth, type, comments FROM individual");
  ASSERT_FALSE(rs->eof());
  EXPECT_EQ(rs->record_count(), 1);
  EXPECT_EQ(rs->column_count(), 5u);
  EXPECT_EQ(rs->value(std::size_t{0}).type(), VarType::Long);
  EXPECT_EQ(rs->value(std::size_t{0}).as_long(), 7);
  EXPECT_EQ(rs->value(u"SURNAME").as_string(), u"Zoë Ærø");  // names without regard to case
  ASSERT_EQ(rs->value(u"date_of_birth").type(), VarType::Date);
  EXPECT_EQ(text::format_iso(rs->value(u"date_of_birth").as_date()), u"1970-03-04 05:06:07.890");
  EXPECT_EQ(rs->value(u"type").as_long(), 3000000);
  EXPECT_TRUE(rs->value(u"comments").is_null());
  EXPECT_EQ(error_number([&] { rs->value(u"nosuch"); }), errnum::ItemNotFound);
  rs->move_next();
  EXPECT_TRUE(rs->eof());
  EXPECT_EQ(error_number([&] { rs->value(std::size_t{0}); }), errnum::NoCurrentRecord);

  auto decimal = conn->execute(u"SELECT value FROM ind_programme");
  ASSERT_EQ(decimal->value(std::size_t{0}).type(), VarType::Double);
  EXPECT_EQ(decimal->value(std::size_t{0}).as_double(), 12.5);
  auto bit = conn->execute(u"SELECT ParameterPublic FROM ReportParameter");
  // a bit column is a Boolean, as on the embedded engine
  ASSERT_EQ(bit->value(std::size_t{0}).type(), VarType::Boolean);
  EXPECT_TRUE(bit->value(std::size_t{0}).as_bool());
  auto none = conn->execute(u"SELECT surname FROM individual WHERE individual_ref = 8");
  EXPECT_TRUE(none->eof());
  EXPECT_EQ(none->record_count(), 0);
}

TEST_F(PostgresClient, ABatchRunsEveryStatementAndAnswersItsFirstResultSet) {
  auto rs = db::open(connection_string_)
                ->execute(u"INSERT INTO location (location_ref, town) VALUES (1, 'Leeds');\r\n"
                          u"SELECT town FROM location;\r\n"
                          u"UPDATE location SET county = 'West Yorkshire';\r\n"
                          u"SELECT location_ref, county FROM location");
  ASSERT_EQ(rs->column_count(), 1u);
  EXPECT_EQ(rs->column_name(0), u"town");
  EXPECT_EQ(rs->value(std::size_t{0}).as_string(), u"Leeds");
  EXPECT_EQ(pq_scalar("SELECT county FROM location"), "West Yorkshire");
}

TEST_F(PostgresClient, FailuresCarryTheServersMessageAndTheMappedNumber) {
  pq("INSERT INTO location (location_ref, town) VALUES (1, 'Leeds')");
  struct Case {
    std::u16string sql;
    int32_t number;
    std::u16string part;  // of the message: the server's, or SQL Server's words where the T-SQL engine has them
  } cases[] = {
      {u"INSERT INTO location (location_ref) VALUES (1)", errnum::DbConstraint, u"duplicate key"},
      {u"INSERT INTO web_config (global_config) VALUES (NULL)", errnum::DbConstraint, u"null value"},
      {u"INSERT INTO location (postcode) VALUES ('" + std::u16string(256, u'x') + u"')", errnum::DbTruncation,
       u"would be truncated"},
      {u"SELEC town FROM location", errnum::DbStatement, u"Incorrect syntax"},
      {u"SELECT nosuch FROM location", errnum::DbStatement, u"nosuch"},
      {u"SELECT 1 / 0", errnum::DbStatement, u"Divide by zero"},
  };
  auto conn = db::open(connection_string_);
  for (const Case& c : cases) {
    try {
      conn->execute(c.sql);
      ADD_FAILURE() << u8(c.sql) << " did not fail";
    } catch (const automation::Error& e) {
      EXPECT_EQ(e.number(), c.number) << u8(c.sql) << ": " << u8(e.description());
      EXPECT_TRUE(text::contains(e.description(), c.part)) << u8(e.description());
    }
  }
  // nothing of the failed statements was stored, and the connection still works
  EXPECT_EQ(pq_scalar("SELECT count(*) FROM location"), "1");
  EXPECT_EQ(conn->execute(u"SELECT count(*) FROM location")->value(std::size_t{0}).as_long(), 1);
}

TEST_F(PostgresClient, TextsCrossTheDriverAsUnicode) {
  const std::u16string samples[] = {u"plain", u"Zoë Ærø – “quoted” 日本 🙂", u"it's", u"", u"  padded  ",
                                    std::u16string(4000, u'é')};
  auto conn = db::open(connection_string_);
  int ref = 0;
  for (const auto& s : samples) {
    ++ref;
    pq("INSERT INTO web_text (web_text_ref, web_text) VALUES (" + std::to_string(ref) + ", '" +
       text::to_utf8(text::replace_all(s, u"'", u"''")) + "')");
    auto rs = conn->execute(u"SELECT web_text FROM web_text WHERE web_text_ref = " + text::decimal(ref));
    EXPECT_EQ(rs->value(std::size_t{0}).as_string(), s) << u8(s.substr(0, 40));
  }
  // and the other way: bound as parameters, read back through libpq
  db::odbc::Lease lease(connection_string_);
  db::odbc::Statement insert = lease->prepare(u"INSERT INTO web_text (web_text_ref, web_text) VALUES (?, ?)");
  for (const auto& s : samples) {
    ++ref;
    insert.bind(0, Variant(int32_t{ref}));
    insert.bind(1, Variant(s));
    insert.execute();
    EXPECT_EQ(pq_scalar("SELECT web_text FROM web_text WHERE web_text_ref = " + std::to_string(ref)), text::to_utf8(s));
  }
}

TEST_F(PostgresClient, TheRunnersWorkOnTheServer) {
  pq("INSERT INTO individual (individual_ref, surname) VALUES (1, 'Smith')");
  EXPECT_EQ(frame::RunScalar(u"SELECT surname FROM individual WHERE individual_ref = 1").as_string(), u"Smith");
  EXPECT_FALSE(frame::RunScalar(u"SELECT surname FROM individual WHERE individual_ref = 2").as_bool());
  frame::RunStatement(u"UPDATE individual SET forenames = 'Jo' WHERE individual_ref = 1");
  EXPECT_EQ(pq_scalar("SELECT forenames FROM individual"), "Jo");
  EXPECT_EQ(error_number([] { frame::RunStatement(u"UPDATE individual SET nosuch = 1"); }), errnum::DbStatement);
}

// ---- the pool

int32_t backend_of(const std::u16string& cs) {
  return db::open(cs)->execute(u"SELECT @@SPID")->value(std::size_t{0}).as_long();
}

TEST_F(PostgresClient, APooledConnectionIsReusedOnItsThreadAndADeadOneIsNot) {
  const int32_t first = backend_of(connection_string_);
  EXPECT_EQ(backend_of(connection_string_), first);  // the same session, kept open between opens
  // the server ends that session: the next open finds a working connection (a new session), at
  // the latest after one failed statement; the dead one is never handed out again
  pq_query(postgres().libpq(db_->name(), true), "SELECT pg_terminate_backend(" + std::to_string(first) + ")");
  int32_t next = 0;
  for (int attempt = 0; attempt < 2 && next == 0; ++attempt) {
    try {
      next = backend_of(connection_string_);
    } catch (const automation::Error& e) {
      EXPECT_EQ(e.number(), errnum::DbConnection) << u8(e.description());
    }
  }
  EXPECT_NE(next, 0);
  EXPECT_NE(next, first);
  EXPECT_EQ(backend_of(connection_string_), next);
}

TEST_F(PostgresClient, ATransactionLeftOpenIsRolledBackWhenItsConnectionCloses) {
  {
    db::odbc::Lease lease(connection_string_);
    lease->begin();
    db::odbc::Statement st = lease->statement();
    db::odbc::read_batch(st, st.execute_direct(u"INSERT INTO location (location_ref, town) VALUES (1, 'Leeds')"));
  }
  EXPECT_EQ(pq_scalar("SELECT count(*) FROM location"), "0");
  db::odbc::Lease lease(connection_string_);
  EXPECT_FALSE(lease->in_transaction());  // the handle came back without the transaction
  lease->begin();
  db::odbc::Statement insert = lease->prepare(u"INSERT INTO location (town, region2) VALUES (?, ?)");
  for (int i = 0; i < 3; ++i) {
    insert.bind(0, Variant(u"Town " + text::decimal(i)));
    insert.bind(1, i == 1 ? Variant::null() : Variant(int32_t{i}));
    insert.execute();
  }
  EXPECT_EQ(pq_scalar("SELECT count(*) FROM location"), "0");  // not yet committed
  lease->commit();
  EXPECT_EQ(pq("SELECT town, region2 FROM location ORDER BY location_ref"),
            (std::vector<std::vector<std::string>>{{"Town 0", "0"}, {"Town 1", "NULL"}, {"Town 2", "2"}}));
  // the identity of the last insert (the sequence is not rolled back with the first insert)
  EXPECT_EQ(text::decimal(lease->last_identity().as_long()), text::from_utf8(pq_scalar("SELECT max(location_ref) FROM location")));
}

// ---- bad input: every connection failure is -2147467259 with the driver's message, in time

struct Refusal {
  std::string what;
  std::u16string connection_string;
  std::u16string part;  // of the message
};

TEST_F(PostgresClient, ConnectionFailuresAreTheConnectionErrorWithTheDriversMessage) {
  const PostgresServer& pg = postgres();
  TempDir empty;
  const std::u16string folder = text::from_utf8(pg.socket_dir), none = text::from_utf8(empty.path().string());
  const std::u16string db = text::from_utf8(db_->name());
  const std::u16string secret = text::from_utf8(pg.web_password);
  const Refusal cases[] = {
      {"unknown driver", u"Driver=NoSuchDriver;Servername=" + folder + u";Database=" + db + u";Uid=web;Pwd=" + secret,
       u"Data source name not found"},
      {"wrong password", u"Driver=PostgreSQL;Servername=" + folder + u";Port=5432;Database=" + db +
                             u";Uid=web;Pwd=wrong-" + secret + u";",
       u"password authentication failed"},
      {"missing database", u"Driver=PostgreSQL;Servername=" + folder + u";Port=5432;Database=nosuch;Uid=web;Pwd=" +
                               secret + u";",
       u"does not exist"},
      {"no server", u"Driver=PostgreSQL;Servername=" + none + u";Port=5432;Database=" + db + u";Uid=web;Pwd=" + secret +
                        u";",
       u"No such file or directory"},
  };
  for (const Refusal& c : cases) {
    try {
      db::open(c.connection_string)->execute(u"SELECT 1");
      ADD_FAILURE() << c.what << ": connected";
    } catch (const automation::Error& e) {
      EXPECT_EQ(e.number(), errnum::DbConnection) << c.what;
      EXPECT_TRUE(text::contains(e.description(), c.part)) << c.what << ": " << u8(e.description());
      EXPECT_FALSE(text::contains(e.description(), secret)) << c.what << ": " << u8(e.description());
    }
  }
}

TEST_F(PostgresClient, AServerThatNeverAnswersFailsWithinTheLoginTimeout) {
  // a socket that accepts connections and says nothing
  TempDir dir;
  const std::string path = dir.file(".s.PGSQL.5432");
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::copy(path.begin(), path.end(), addr.sun_path);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  const std::u16string cs = u"Driver=PostgreSQL;Servername=" + text::from_utf8(dir.path().string()) +
                            u";Port=5432;Database=site;Uid=web;Pwd=silent-secret;Connect Timeout=2;";
  try {
    db::open(cs);
    ADD_FAILURE() << "connected to a silent server";
  } catch (const automation::Error& e) {
    EXPECT_EQ(e.number(), errnum::DbConnection);
    EXPECT_FALSE(e.description().empty());
    EXPECT_FALSE(text::contains(e.description(), u"silent-secret")) << u8(e.description());
  }
  close(listener);
}

}  // namespace
}  // namespace brenmoor254::testing
