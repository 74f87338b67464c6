// Keyed list, ordered dictionary, enumerator and the cache dictionary class.
#include <gtest/gtest.h>

#include "platform/automation/collections.h"
#include "support/fixtures.h"

namespace brenmoor254::testing {
namespace {

using namespace automation;

ObjectRef tagged(const char16_t* tag) {
  auto d = std::make_shared<CacheDictionary>();
  d->Add(Variant(u"tag"), Variant(tag));
  return d;
}
std::u16string tag_of(const ObjectRef& o) { return to_string(static_cast<CacheDictionary&>(*o).Item(Variant(u"tag"))); }

TEST(KeyedList, KeysIgnoreCaseAndPositionsStartAtOne) {
  KeyedList list;
  list.add(tagged(u"a"), u"Alpha");
  list.add(tagged(u"b"), u"12");
  list.add(tagged(u"c"), u"-3");
  EXPECT_EQ(list.count(), 3u);
  EXPECT_EQ(tag_of(list.item(Variant(u"ALPHA"))), u"a");
  EXPECT_EQ(tag_of(list.item(Variant(u"12"))), u"b");  // text: a key, not a position
  EXPECT_EQ(tag_of(list.item(Variant(int16_t{3}))), u"c");
  EXPECT_TRUE(list.contains_key(u"alpha"));

  EXPECT_EQ(error_number([&] { list.item(Variant(u"missing")); }), errnum::InvalidCall);
  EXPECT_EQ(error_number([&] { list.item(Variant(0)); }), errnum::SubscriptOutOfRange);
  EXPECT_EQ(error_number([&] { list.item(Variant(4)); }), errnum::SubscriptOutOfRange);
  EXPECT_EQ(error_number([&] { list.add(tagged(u"d"), u"alpha"); }), errnum::KeyInUse);

  list.remove(Variant(1));
  EXPECT_EQ(list.key_at(0), u"12");
  list.remove(Variant(u"-3"));
  EXPECT_EQ(list.count(), 1u);
  EXPECT_EQ(error_number([&] { list.remove(Variant(u"-3")); }), errnum::InvalidCall);
}

TEST(OrderedDict, KeepsOrderAndCaseSensitiveKeys) {
  OrderedDict d;
  d.add(u"b", Variant(1));
  d.add(u"a", Variant(2));
  d.add(u"B", Variant(3));  // another key: case counts
  EXPECT_EQ(error_number([&] { d.add(u"a", Variant(4)); }), errnum::KeyInUse);
  ASSERT_EQ(d.count(), 3u);
  EXPECT_EQ(d.entries()[0].first, u"b");
  EXPECT_EQ(d.entries()[2].first, u"B");
  EXPECT_FALSE(d.exists(u"A"));
  EXPECT_TRUE(d.item(u"missing").is_empty());
  d.remove(u"b");
  EXPECT_EQ(d.entries()[0].first, u"a");
}

TEST(CacheDictionary, IsCreatedByIdentifierAndAnswersTheReadOperations) {
  ObjectRef d = create(u"HalvaneDCT.Dictionary");
  call(d, u"Add", u"GeneralEmail1", u"E-mail:");
  call(d, u"Add", u"nothing", Variant::null());
  EXPECT_EQ(to_long(get(d, u"Count")), 2);
  EXPECT_TRUE(to_bool(call(d, u"Exists", u"GeneralEmail1")));
  EXPECT_FALSE(to_bool(call(d, u"Exists", u"generalemail1")));
  EXPECT_EQ(to_string(call(d, u"Item", u"GeneralEmail1")), u"E-mail:");
  EXPECT_TRUE(call(d, u"Item", u"nothing").is_null());
  EXPECT_EQ(error_number([&] { call(d, u"Add", u"nothing", 1); }), errnum::KeyInUse);
  call(d, u"Remove", u"nothing");
  EXPECT_EQ(to_long(get(d, u"Count")), 1);
}

TEST(Enumerator, YieldsTheEntriesInOrder) {
  ObjectRef e = std::make_shared<Enumerator>(std::vector<Variant>{Variant(1), Variant(u"two")});
  std::vector<std::u16string> seen;
  while (to_bool(call(e, u"MoveNext"))) seen.push_back(to_string(get(e, u"Current")));
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"1", u"two"}));
  EXPECT_EQ(error_number([&] { get(e, u"Current"); }), errnum::InvalidCall);
  call(e, u"Reset");
  EXPECT_TRUE(to_bool(call(e, u"MoveNext")));
  EXPECT_EQ(to_long(get(e, u"Current")), 1);
}

TEST(Registry, UnknownIdentifierFailsWith429) {
  EXPECT_EQ(error_number([] { create(u"brenmoor254.NoSuchClass"); }), errnum::CannotCreateObject);
  EXPECT_EQ(create(u"BRENMOOR254.HELPER")->class_name(), u"Helper");
}

}  // namespace
}  // namespace brenmoor254::testing
