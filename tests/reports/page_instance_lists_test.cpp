// The temporary and user-defined key/value lists of a page instance: replacement moves a key to the
// end, lookup by key in any case or by position, the existence check's rule, independence.
#include "reports/report_objects.h"

namespace brenmoor254::testing {
namespace {

using automation::errnum::InvalidCall;
using automation::errnum::SubscriptOutOfRange;

struct Twin {
  const char16_t* add;
  const char16_t* item;
  const char16_t* remove;
  const char16_t* exists;
  friend void PrintTo(const Twin& t, std::ostream* os) { *os << u8(t.add); }
};
const Twin kTemp{u"AddTempParameter", u"PageInstanceTempParameterItem", u"RemoveTempParameter",
                 u"CheckInstanceTempParameterExists"};
const Twin kUser{u"AddUserDefinedParameter", u"PageInstanceUserDefinedParameterItem", u"RemoveUserDefinedParameter",
                 u"CheckInstanceUserDefinedParameterExists"};

class PageInstanceListsTest : public ::testing::TestWithParam<Twin> {
 protected:
  ObjectRef instance = create_report_object(u"brenmoor254.ReportPageInstance");
  ObjectRef item(const Variant& index) { return call(instance, GetParam().item, index).as_object(); }
  bool exists(const Variant& index) { return call(instance, GetParam().exists, index).as_bool(); }
  std::u16string key_of(const ObjectRef& pair) { return get(pair, u"ParameterKey").as_string(); }
  std::u16string value_of(const ObjectRef& pair) { return get(pair, u"ParameterValue").as_string(); }
};

TEST_P(PageInstanceListsTest, ReaddingAKeyMovesItToTheEndWithTheLatestCase) {
  call(instance, GetParam().add, u"From", u"01/01/2020");
  call(instance, GetParam().add, u"To", u"31/12/2020");
  call(instance, GetParam().add, u"FROM", u"02/02/2021");

  ObjectRef first = item(int16_t{1}), second = item(int16_t{2});
  EXPECT_EQ(key_of(first), u"To");
  EXPECT_EQ(key_of(second), u"FROM");
  EXPECT_EQ(value_of(second), u"02/02/2021");
  EXPECT_EQ(value_of(item(u"from")), u"02/02/2021");
  EXPECT_EQ(error_number([&] { item(int16_t{3}); }), SubscriptOutOfRange) << "one entry per key";
}

TEST_P(PageInstanceListsTest, ExistenceCheckFailsOnlyForAnUnknownKey) {
  call(instance, GetParam().add, u"Region", u"North");
  call(instance, GetParam().add, u"Year", u"2020");
  EXPECT_FALSE(exists(u"Unknown"));
  EXPECT_TRUE(exists(u"region"));
  EXPECT_TRUE(exists(u"YEAR"));
  EXPECT_TRUE(exists(int16_t{2}));
  EXPECT_TRUE(exists(int16_t{5})) << "a position out of range counts as found";
  EXPECT_EQ(error_number([&] { item(int16_t{5}); }), SubscriptOutOfRange);
  EXPECT_EQ(error_number([&] { item(u"Unknown"); }), InvalidCall);
}

TEST_P(PageInstanceListsTest, RemoveByKeyOrPosition) {
  call(instance, GetParam().add, u"a", u"1");
  call(instance, GetParam().add, u"b", u"2");
  call(instance, GetParam().add, u"c", u"3");
  call(instance, GetParam().remove, u"B");
  EXPECT_FALSE(exists(u"b"));
  call(instance, GetParam().remove, int16_t{1});
  EXPECT_EQ(key_of(item(int16_t{1})), u"c");
  EXPECT_EQ(error_number([&] { call(instance, GetParam().remove, u"a"); }), InvalidCall);
  EXPECT_EQ(error_number([&] { call(instance, GetParam().remove, int16_t{2}); }), SubscriptOutOfRange);
  EXPECT_EQ(key_of(item(int16_t{1})), u"c") << "a failed removal leaves the list unchanged";
}

INSTANTIATE_TEST_SUITE_P(BothLists, PageInstanceListsTest, ::testing::Values(kTemp, kUser),
                         [](const auto& info) { return info.index == 0 ? "Temporary" : "UserDefined"; });

TEST(PageInstanceListsIndependence, AKeyAddedToOneListIsNotInTheOther) {
  ObjectRef instance = create_report_object(u"brenmoor254.ReportPageInstance");
  call(instance, kTemp.add, u"[FROM]", u"01/01/2020");
  call(instance, kUser.add, u"Region", u"North");
  EXPECT_FALSE(call(instance, kUser.exists, u"[from]").as_bool());
  EXPECT_FALSE(call(instance, kTemp.exists, u"region").as_bool());
  EXPECT_TRUE(call(instance, kTemp.exists, u"[from]").as_bool());
}

TEST(PageInstanceInitialState, StartsUnsavedWithAnEmptySetAndStatusZero) {
  ObjectRef instance = create_report_object(u"brenmoor254.ReportPageInstance");
  EXPECT_EQ(get(instance, u"ReportPageInstanceRef").as_int16(), 0);
  EXPECT_EQ(get(instance, u"PageReportStatus").as_long(), 0);
  EXPECT_EQ(get(instance, u"PageName").as_string(), u"");
  ObjectRef set = get(instance, u"ParameterSet").as_object();
  EXPECT_EQ(set, get(instance, u"ParameterSet").as_object()) << "always the same set";
  EXPECT_EQ(get(set, u"ParameterCount").as_int16(), 0);
  EXPECT_EQ(error_number([&] { put(instance, u"ReportPageInstanceRef", int16_t{3}); }),
            automation::errnum::MemberNotSupported);
}

TEST(PageInstanceInitialState, PageNameAndUserContextReadInDisplayForm) {
  ObjectRef instance = create_report_object(u"brenmoor254.ReportPageInstance");
  put(instance, u"PageName", u"O''Brien''s page");
  put(instance, u"ReportPageUserContext", u"d''Arcy");
  EXPECT_EQ(get(instance, u"PageName").as_string(), u"O'Brien's page");
  EXPECT_EQ(get(instance, u"ReportPageUserContext").as_string(), u"d'Arcy");
}

}  // namespace
}  // namespace brenmoor254::testing
