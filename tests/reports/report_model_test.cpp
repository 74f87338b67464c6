// A Report before any loading: its initial state, the failures of its list lookups, the default
// member, and the parameter set's list operations on an empty set.
#include "reports/report_objects.h"

namespace brenmoor254::testing {
namespace {

using namespace automation::errnum;

TEST(ReportModelTest, NewReportStartsEmptyWithAnEmptyDefinitionList) {
  ObjectRef r = create_report_object(u"brenmoor254.Report");
  EXPECT_EQ(get(r, u"Report_REF").as_int16(), 0);
  EXPECT_EQ(get(r, u"ReportStatus").as_long(), 0);
  EXPECT_EQ(get(r, u"ReportName").as_string(), u"");
  EXPECT_EQ(get(r, u"ReportFileNameNew").as_string(), u"");
  EXPECT_EQ(get(r, u"PageInstanceCount").as_int16(), 0);
  EXPECT_EQ(get(r, u"OriginalParameterCount").as_int16(), 0);
  // An int16 argument is a position and a text argument is a key, and each fails with its own
  // number: a position outside the list gives SubscriptOutOfRange, an absent key InvalidCall.
  EXPECT_EQ(error_number([&] { call(r, u"OriginalParameterItem", int16_t{1}); }), SubscriptOutOfRange);
  EXPECT_EQ(error_number([&] { call(r, u"CurrentPageInstance"); }), InvalidCall);
  EXPECT_EQ(error_number([&] { call(r, u"PageInstanceItem", u"7"); }), InvalidCall);
  // An empty member name calls the default member, which fails here in the same way as a lookup by
  // position.
  EXPECT_EQ(error_number([&] { call(r, u"", int16_t{1}); }), SubscriptOutOfRange) << "default member";
  EXPECT_EQ(error_number([&] { call(r, u"ReportRenderURL", u"key"); }), InvalidCall);
}

TEST(ReportModelTest, ReadOnlyAndWritableProperties) {
  ObjectRef r = create_report_object(u"brenmoor254.Report");
  // The doubled apostrophe shows that this getter returns the stored text unchanged, unlike
  // ReportParameter's name getter, which makes it single.
  put(r, u"ReportName", u"O''Brien");
  put(r, u"ReportStatus", int32_t{2});
  put(r, u"ReportUserContext", u"jsmith");
  EXPECT_EQ(get(r, u"ReportName").as_string(), u"O''Brien") << "plain getter";
  EXPECT_EQ(get(r, u"ReportStatus").as_long(), 2);
  EXPECT_EQ(get(r, u"ReportUserContext").as_string(), u"jsmith");
  for (const char16_t* read_only : {u"Report_REF", u"ReportFileNameOld", u"ReportFileNameNew", u"PageInstanceCount"})
    EXPECT_EQ(error_number([&] { put(r, read_only, u"x"); }), MemberNotSupported) << u8(read_only);
}

// References must fit -32768 to 32767. Both calls fail on the argument itself: a new report's
// ReportRenderURL without a reference gives InvalidCall, so Overflow here means the range is
// checked first.
TEST(ReportModelTest, ReferencesOutsideSixteenBitsOverflow) {
  ObjectRef r = create_report_object(u"brenmoor254.Report");
  EXPECT_EQ(error_number([&] { call(r, u"ReportRenderURL", u"key", int32_t{40000}); }), Overflow);
  EXPECT_EQ(error_number([&] { call(r, u"SetupReportToRender", int32_t{70000}, int16_t{1}); }), Overflow);
}

TEST(ReportModelTest, EmptyParameterSet) {
  ObjectRef set = create_report_object(u"brenmoor254.ReportParameterSet");
  EXPECT_EQ(get(set, u"ParameterCount").as_int16(), 0);
  EXPECT_EQ(error_number([&] { call(set, u"Item", u"1"); }), InvalidCall);
  EXPECT_EQ(error_number([&] { call(set, u"", int16_t{1}); }), SubscriptOutOfRange) << "default member";
  // An empty set still hands out an enumerator; its first MoveNext returns false, so a walking
  // loop ends without reading Current.
  ObjectRef e = get(set, u"NewEnum").as_object();
  EXPECT_FALSE(call(e, u"MoveNext").as_bool());
  call(set, u"ClearReportParameters");
  EXPECT_EQ(get(set, u"ParameterCount").as_int16(), 0);
}

TEST(ReportModelTest, PrivAddParameterWithoutAnOpenReportConnectionFails) {
  ObjectRef set = create_report_object(u"brenmoor254.ReportParameterSet");
  // Clears the thread's context first, since the report connection lives there and one left open
  // by earlier work would let the call get past the point tested. The failed call must add nothing
  // to the set.
  reset_thread_context();
  EXPECT_EQ(error_number([&] {
              call(set, u"privAddParameter", int16_t{1}, false, u"Name", u"v", u"Prompt", int32_t{3});
            }),
            ObjectNotSet);
  EXPECT_EQ(get(set, u"ParameterCount").as_int16(), 0);
}

}  // namespace
}  // namespace brenmoor254::testing
