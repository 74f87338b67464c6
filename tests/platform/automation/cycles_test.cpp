// Objects that hold themselves or each other, made and called as pages do, are freed once the
// page lets go of them; a cycle that something outside still holds is left whole.
#include <gtest/gtest.h>

#include <functional>

#include "platform/automation/cycles.h"
#include "support/fixtures.h"

namespace brenmoor254::testing {
namespace {

using automation::collect_cycles;

class Cycles : public ::testing::Test {
 protected:
  void SetUp() override { collect_cycles(); }  // start from no garbage of earlier tests
  void TearDown() override {
    reset_thread_context();
    collect_cycles();  // what a test left held is garbage now (the leak checker sees the rest)
  }
};

// Each case makes a cycle through the dispatch interface and returns the object the page holds.
struct Case {
  const char* what;
  std::function<ObjectRef()> make;
};

ObjectRef dictionary() { return create(u"HalvaneDCT.Dictionary"); }

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"a dictionary holding itself",
       [] {
         ObjectRef d = dictionary();
         call(d, u"Add", u"me", d);
         return d;
       }},
      {"two dictionaries holding each other",
       [] {
         ObjectRef a = dictionary(), b = dictionary();
         call(a, u"Add", u"b", b);
         call(b, u"Add", u"a", a);
         return a;
       }},
      {"a report parameter whose value is itself",
       [] {
         ObjectRef p = create(u"brenmoor254.ReportParameter");
         put(p, u"ParameterValue", Variant(p));
         return p;
       }},
      {"a mail merge added as its own field",
       [] {
         ObjectRef m = create(u"brenmoor254.MailMerge");
         call(m, u"addMergeField", m, u"[/SELF]");
         return m;
       }},
      {"a report parameter whose value is a dictionary holding the parameter",
       [] {
         ObjectRef p = create(u"brenmoor254.ReportParameter");
         ObjectRef d = dictionary();
         call(d, u"Add", u"p", p);
         put(p, u"ParameterValue", Variant(d));
         return p;
       }},
  };
  return all;
}

TEST_F(Cycles, AreFreedWhenThePageLetsGo) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    ObjectRef held = c.make();
    std::weak_ptr<automation::Object> seen = held;
    held.reset();
    ASSERT_FALSE(seen.expired()) << "the cycle keeps it until it is collected";
    EXPECT_GE(collect_cycles(), 1u);
    EXPECT_TRUE(seen.expired());
  }
}

TEST_F(Cycles, ACycleHeldFromOutsideIsLeftWhole) {
  ObjectRef a = dictionary(), b = dictionary();
  call(a, u"Add", u"b", b);
  call(b, u"Add", u"a", a);
  call(b, u"Add", u"text", u"kept");
  std::weak_ptr<automation::Object> seen_b = b;
  b.reset();
  EXPECT_EQ(collect_cycles(), 0u);
  ASSERT_FALSE(seen_b.expired());
  ObjectRef again = call(a, u"Item", u"b").as_object();
  EXPECT_EQ(to_string(call(again, u"Item", u"text")), u"kept");
  EXPECT_EQ(call(again, u"Item", u"a").as_object(), a);

  // The thread context holds the page's cache as the page does.
  ObjectRef cache = dictionary(), page = create(u"brenmoor254.address");
  call(cache, u"Add", u"self", cache);
  call(page, u"appDictShowText", cache);
  std::weak_ptr<automation::Object> seen_cache = cache;
  cache.reset();
  page.reset();
  collect_cycles();
  ASSERT_FALSE(seen_cache.expired());
  EXPECT_EQ(to_long(get(seen_cache.lock(), u"Count")), 1);

  // Once the page and the thread let go, both cycles go.
  again.reset();
  a.reset();
  reset_thread_context();
  collect_cycles();
  EXPECT_TRUE(seen_b.expired());
  EXPECT_TRUE(seen_cache.expired());
}

// A page that makes a cycle on every request: the collector runs by itself, so the cycles do not
// pile up.
TEST_F(Cycles, ACycleEveryRequestDoesNotPileUp) {
  std::vector<std::weak_ptr<automation::Object>> made;
  for (int request = 0; request < 5000; ++request) {
    ObjectRef d = dictionary();
    call(d, u"Add", u"me", d);
    made.push_back(d);
  }
  std::size_t alive = 0;
  for (const auto& w : made) alive += !w.expired();
  EXPECT_LT(alive, 2500u) << "no collection ran by itself";
  collect_cycles();
  alive = 0;
  for (const auto& w : made) alive += !w.expired();
  EXPECT_EQ(alive, 0u);
}

}  // namespace
}  // namespace brenmoor254::testing
