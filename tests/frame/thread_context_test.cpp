// The thread context: shared by every object of a thread, never by two threads.
#include <gtest/gtest.h>

#include <thread>

#include "frame/general.h"
#include "support/fixtures.h"

namespace brenmoor254::testing {
namespace {

using namespace frame;

TEST(ThreadContext, TwoThreadsKeepTwoContexts) {
  reset_thread_context();
  ObjectRef a = create(u"brenmoor254.address");
  call(a, u"Connection", u"Driver=SQLite;Database=main.db");
  call(a, u"SysDebug", true);
  call(a, u"TextID", u"3");
  std::u16string seen_connection;
  bool seen_debug = true;
  int32_t seen_text = -1;
  std::thread t([&] {
    seen_connection = context().connection_string;
    seen_debug = context().debug;
    seen_text = context().text_id;
    ObjectRef b = create(u"brenmoor254.address");
    call(b, u"Connection", u"Driver=SQLite;Database=other.db");
  });
  t.join();
  EXPECT_EQ(seen_connection, u"");
  EXPECT_FALSE(seen_debug);
  EXPECT_EQ(seen_text, 0);
  EXPECT_EQ(context().connection_string, u"Driver=SQLite;Database=main.db");
  EXPECT_EQ(context().text_id, 3);
  reset_thread_context();
}

TEST(ThreadContext, SettersFillTheContextForEveryObjectOfTheThread) {
  reset_thread_context();
  ObjectRef a = create(u"brenmoor254.address");
  ObjectRef cache = create(u"HalvaneDCT.Dictionary");
  call(a, u"OnErrorOnly", true);
  call(a, u"RemoteHostIP", u"127.0.0.1");
  call(a, u"appDictShowText", cache);
  call(a, u"appDictWebConfig", cache);
  a.reset();  // the context outlives the object that set it
  EXPECT_TRUE(context().errors_only);
  EXPECT_EQ(context().remote_host_ip, u"127.0.0.1");
  EXPECT_EQ(context().show_text_cache, cache);
  EXPECT_EQ(context().web_config_cache, cache);
  reset_thread_context();
}

TEST(AddressObject, KeepsLastSqlAndLastErrorAsThePageWroteThem) {
  ObjectRef a = create(u"brenmoor254.address");
  EXPECT_EQ(to_string(get(a, u"LastSql")), u"");
  EXPECT_EQ(to_string(get(a, u"LastError")), u"");
  put(a, u"LastError", Variant(u"kept"));
  put(a, u"lastsql", Variant(u"SELECT 1"));
  EXPECT_EQ(to_string(get(a, u"LASTERROR")), u"kept");
  EXPECT_EQ(to_string(get(a, u"LastSql")), u"SELECT 1");
}

}  // namespace
}  // namespace brenmoor254::testing
