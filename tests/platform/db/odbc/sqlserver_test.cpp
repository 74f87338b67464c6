// SQL Server through FreeTDS, as far as it goes without a server: connection strings, and a
// closed port that fails within the login timeout with the driver's message.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "frame/thread_context.h"
#include "platform/db/client.h"
#include "platform/db/odbc/odbc_connection_string.h"
#include "support/fixtures.h"

namespace brenmoor254::testing {
namespace {

namespace errnum = automation::errnum;
using db::odbc::driver_target;

// A loopback port nothing listens on (bound once by us, then released).
int closed_port() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t length = sizeof addr;
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
    ADD_FAILURE() << "no loopback port";
  close(s);
  return ntohs(addr.sin_port);
}

TEST(SqlServerConnectionStrings, OldFormsBecomeWhatFreeTdsReads) {
  struct Case {
    std::u16string given, expected;
  } cases[] = {
      // what fAssembleString builds: TDS 7.4 added
      {u"Driver=SQL Server;server=db1;uid=web;pwd=p;database=site;",
       u"Driver=SQL Server;server=db1;uid=web;pwd=p;database=site;TDS_Version=7.4;"},
      // an explicit version and port are kept; host,port is split
      {u"Driver={FreeTDS};Server=db1;Port=1500;TDS_Version=7.3", u"Driver=FreeTDS;Server=db1;Port=1500;TDS_Version=7.3;"},
      {u"Driver=SQL Server;server=tcp:db1,1433;database=site", u"Driver=SQL Server;server=db1;database=site;Port=1433;TDS_Version=7.4;"},
      {u"Driver=SQL Server;server=(local);database=site", u"Driver=SQL Server;server=localhost;database=site;TDS_Version=7.4;"},
      {u"Driver=SQL Server;server=db1\\SITE;database=site", u"Driver=SQL Server;server=db1\\SITE;database=site;TDS_Version=7.4;"},
      // the OLE DB form of old configurations
      {u"Provider=SQLOLEDB;Data Source=db1;Initial Catalog=site;User ID=web;Password=p;Persist Security Info=False",
       u"Driver=SQL Server;server=db1;database=site;uid=web;pwd=p;TDS_Version=7.4;"},
      {u"Provider=SQLOLEDB.1;Integrated Security=SSPI;Initial Catalog=site;Data Source=db1,1444",
       u"Driver=SQL Server;Trusted_Connection=Yes;database=site;server=db1;Port=1444;TDS_Version=7.4;"},
      {u"Provider=SQLNCLI11;Server=db1;Database=site;Uid=web;Pwd={a;b}}c};Connect Timeout=5",
       u"Driver=SQL Server;server=db1;database=site;uid=web;pwd={a;b}}c};TDS_Version=7.4;"},
      {u"Provider=MSDASQL;Driver=PostgreSQL;Servername=/run/postgresql;Database=site",
       u"Driver=PostgreSQL;Servername=/run/postgresql;Database=site;"},
      // PostgreSQL strings go as they are
      {u"Driver=PostgreSQL;Servername=/run/postgresql;Port=5432;Database=site;Uid=web;Pwd=x;",
       u"Driver=PostgreSQL;Servername=/run/postgresql;Port=5432;Database=site;Uid=web;Pwd=x;"},
  };
  for (const Case& c : cases) EXPECT_EQ(u8(driver_target(c.given).connection_string), u8(c.expected)) << u8(c.given);

  EXPECT_EQ(driver_target(u"Provider=SQLNCLI11;Server=db1;Pwd={a;b}}c};Connect Timeout=5").password, u"a;b}c");
  EXPECT_EQ(driver_target(u"Provider=SQLNCLI11;Server=db1;Connect Timeout=5").login_timeout_seconds, 5);
  EXPECT_EQ(driver_target(u"Driver=SQL Server;Connection Timeout=junk").login_timeout_seconds,
            db::odbc::kDefaultLoginTimeoutSeconds);
  EXPECT_EQ(error_number([] { driver_target(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=site.mdb"); }),
            errnum::DbConnection);
}

class SqlServerClosedPort : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_thread_context();
    auto oledb = create(u"brenmoor254.OleDB");
    std::vector<Variant> args{Variant(u"127.0.0.1," + text::decimal(closed_port())), Variant(u"sa"),
                              Variant(std::u16string(kPassword)), Variant(u"site"), Variant(false)};
    connection_string_ = automation::to_string(call(oledb, u"fAssembleString", args));
  }
  void TearDown() override {
    reset_thread_context();
    db::release_thread_pool();
  }
  static constexpr const char16_t* kPassword = u"Pw-9f3kq2x";
  std::u16string connection_string_;
};

TEST_F(SqlServerClosedPort, FailsAsTheConnectionErrorWithTheDriversMessage) {
  ASSERT_TRUE(text::contains(connection_string_, kPassword));
  for (int attempt = 0; attempt < 2; ++attempt) {  // a failed connection is not kept: the second fails alike
    try {
      db::open(connection_string_)->execute(u"SELECT 1");
      ADD_FAILURE() << "connected to a closed port";
    } catch (const automation::Error& e) {
      EXPECT_EQ(e.number(), errnum::DbConnection);
      EXPECT_TRUE(text::contains(e.description(), u"[FreeTDS][SQL Server]")) << u8(e.description());
      EXPECT_TRUE(text::contains(e.description(), u"Unable to connect")) << u8(e.description());
      EXPECT_FALSE(text::contains(e.description(), kPassword)) << u8(e.description());
    }
  }
}

TEST_F(SqlServerClosedPort, APageSeesTheFailureWithoutThePassword) {
  auto a = create(u"brenmoor254.address");
  call(a, u"Connection", connection_string_);
  call(a, u"SysDebug", true);
  std::vector<Variant> args{Variant(int32_t{1})};
  EXPECT_EQ(automation::to_long(call(a, u"InsertIndividualAddress", args)), 0);
  const std::u16string last_error = automation::to_string(get(a, u"LastError"));
  EXPECT_TRUE(text::contains(last_error, u"Unable to connect")) << u8(last_error);
  EXPECT_FALSE(text::contains(last_error, kPassword)) << u8(last_error);
  EXPECT_FALSE(text::contains(automation::to_string(get(a, u"LastSql")), kPassword));
  // the report classes let the failure reach the page
  auto report = create(u"brenmoor254.Report");
  try {
    std::vector<Variant> load{Variant(int16_t{1})};
    call(report, u"LoadReport", load);
    ADD_FAILURE() << "loaded a report through a closed port";
  } catch (const automation::Error& e) {
    EXPECT_EQ(e.number(), errnum::DbConnection);
    EXPECT_FALSE(text::contains(e.description(), kPassword)) << u8(e.description());
  }
}

}  // namespace
}  // namespace brenmoor254::testing
