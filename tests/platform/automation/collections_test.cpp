// Keyed list, ordered dictionary, enumerator and the cache dictionary class.
#include <gtest/gtest.h>

#include <algorithm>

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

// Many entries, removals from the front, middle and end, and keys added again after their
// removal: every key and position still finds what a plain list of the same entries holds.
TEST(KeyedList, LookupsAfterRemovalsMatchAPlainList) {
  KeyedList list;
  std::vector<std::pair<std::u16string, ObjectRef>> plain;
  for (int i = 0; i < 300; ++i) {
    const std::u16string key = (i % 2 ? u"Key" : u"KEY") + text::decimal(i);
    ObjectRef o = tagged(key.c_str());
    list.add(o, key);
    plain.emplace_back(key, o);
  }
  for (int i : {0, 150, 297, 7, 7}) {  // a position twice: the entry that moved up is removed
    list.remove(Variant(i + 1));
    plain.erase(plain.begin() + i);
  }
  list.remove(Variant(u"key41"));
  plain.erase(std::find_if(plain.begin(), plain.end(), [](auto& e) { return e.first == u"Key41"; }));
  list.add(tagged(u"again"), u"key0");
  plain.emplace_back(u"key0", list.at(list.count() - 1));
  ASSERT_EQ(list.count(), plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(list.key_at(i), plain[i].first);
    EXPECT_EQ(list.item(Variant(static_cast<int32_t>(i + 1))), plain[i].second);
    EXPECT_EQ(list.item(Variant(text::lcase(plain[i].first))), plain[i].second) << u8(plain[i].first);
  }
  EXPECT_EQ(error_number([&] { list.item(Variant(u"KEY41")); }), errnum::InvalidCall);
  EXPECT_EQ(error_number([&] { list.add(tagged(u"x"), u"KEY0"); }), errnum::KeyInUse);
  list.clear();
  EXPECT_FALSE(list.contains_key(u"key1"));
  list.add(tagged(u"y"), u"key1");
  EXPECT_EQ(tag_of(list.item(Variant(u"KEY1"))), u"y");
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
  EXPECT_EQ(to_long(d.item(u"B")), 3);
  d.set(u"a", Variant(5));
  d.set(u"c", Variant(6));
  ASSERT_EQ(d.count(), 3u);
  EXPECT_EQ(to_long(d.item(u"a")), 5);
  EXPECT_EQ(d.entries()[2].first, u"c");
  EXPECT_EQ(error_number([&] { d.remove(u"b"); }), errnum::InvalidCall);
  d.add(u"b", Variant(7));  // added again after its removal: at the end
  EXPECT_EQ(d.entries()[3].first, u"b");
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
