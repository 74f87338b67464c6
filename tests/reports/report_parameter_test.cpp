// ReportParameter's getters (display form, the value as trimmed display text) and its initial
// state; ReportOriginalParameter and ReportPageInstanceTpParam as plain holders.
#include "reports/report_objects.h"

namespace brenmoor254::testing {
namespace {

TEST(ReportParameterTest, InitialState) {
  ObjectRef p = create_report_object(u"brenmoor254.ReportParameter");
  EXPECT_EQ(get(p, u"ParameterRef").as_int16(), 0);
  EXPECT_EQ(get(p, u"ParameterDataType").as_long(), reports::ReportParameterDataType::rpdtUnknown);
  EXPECT_EQ(get(p, u"ParameterDefValueType").as_long(), 7);
  EXPECT_FALSE(get(p, u"ParameterPublic").as_bool());
  // The type is checked before the text, because an unset value must read as an empty text and not
  // as an empty Variant.
  Variant value = get(p, u"ParameterValue");
  ASSERT_TRUE(value.is_string());
  EXPECT_EQ(value.as_string(), u"");
}

TEST(ReportParameterTest, DisplayFormGettersAndPlainGetters) {
  ObjectRef p = create_report_object(u"brenmoor254.ReportParameter");
  struct Row {
    const char16_t* property;
    const char16_t* stored;
    const char16_t* read;
  };
  // The first five properties turn each doubled apostrophe into one on reading; the last two
  // return what was stored. The replacement is made once, pair by pair, so four apostrophes read
  // as two and not as one.
  const Row rows[] = {
      {u"ParameterName", u"O''Brien", u"O'Brien"},
      {u"ParameterPrompt", u"Member''s name", u"Member's name"},
      {u"ParameterDefName", u"a''b", u"a'b"},
      {u"ParameterDefPrompt", u"''''", u"''"},
      {u"ParameterUserContext", u"d''Arcy", u"d'Arcy"},
      {u"ParameterDefPassName", u"a''b", u"a''b"},
      {u"ParameterDefDefaultValue", u"x''y", u"x''y"},
  };
  for (const Row& r : rows) {
    put(p, r.property, r.stored);
    EXPECT_EQ(get(p, r.property).as_string(), r.read) << u8(r.property);
  }
}

TEST(ReportParameterTest, ValueIsReadAsTrimmedDisplayText) {
  ObjectRef p = create_report_object(u"brenmoor254.ReportParameter");
  struct Row {
    Variant stored;
    const char16_t* read;
  };
  // Whatever type is stored, reading gives a text. Dates count days from 30 December 1899, so
  // 39877 is 5 March 2009, written day first as 05/03/2009. An empty Variant reads as an empty
  // text, unlike a null, which fails in the next test.
  const Row rows[] = {
      {Variant(u"  O''Brien  "), u"O'Brien"},
      {Variant(u"\tx "), u"\tx"},  // only blanks are stripped
      {Variant(int32_t{42}), u"42"},
      {Variant(true), u"True"},
      {Variant(automation::Date{39877.0}), u"05/03/2009"},
      {Variant(), u""},
  };
  for (const Row& r : rows) {
    put(p, u"ParameterValue", r.stored);
    Variant v = get(p, u"ParameterValue");
    ASSERT_TRUE(v.is_string());
    EXPECT_EQ(v.as_string(), r.read);
  }
}

TEST(ReportParameterTest, ANullValueFailsWhenRead) {
  ObjectRef p = create_report_object(u"brenmoor254.ReportParameter");
  // Storing the null succeeds and only reading it fails, so a null can sit in a parameter
  // unnoticed until something asks for its value.
  put(p, u"ParameterValue", Variant::null());
  EXPECT_EQ(error_number([&] { get(p, u"ParameterValue"); }), automation::errnum::InvalidUseOfNull);
}

TEST(ReportParameterTest, ReferencesAreSixteenBit) {
  ObjectRef p = create_report_object(u"brenmoor254.ReportParameter");
  // The property accepts a 32-bit argument but keeps 16 bits: 40000 is above 32767 and fails,
  // while -3 fits and is kept with its sign.
  EXPECT_EQ(error_number([&] { put(p, u"ParameterRef", int32_t{40000}); }), automation::errnum::Overflow);
  put(p, u"ParameterDefinitionRef", int32_t{-3});
  EXPECT_EQ(get(p, u"ParameterDefinitionRef").as_int16(), -3);
}

TEST(ReportOriginalParameterTest, PlainStoredValues) {
  ObjectRef d = create_report_object(u"brenmoor254.ReportOriginalParameter");
  EXPECT_EQ(get(d, u"ParameterValueType").as_long(), 0);
  EXPECT_EQ(get(d, u"ParameterOrder").as_int16(), 0);
  put(d, u"ParameterName", u"O''Brien");
  // The number is stored without a check against the enumeration, so a value type read from a
  // definition row survives even when no enumerator matches it.
  put(d, u"ParameterValueType", int32_t{99});
  EXPECT_EQ(get(d, u"ParameterName").as_string(), u"O''Brien");
  EXPECT_EQ(get(d, u"ParameterValueType").as_long(), 99) << "any enumeration value is kept";
}

TEST(ReportPageInstanceTpParamTest, KeyAndValueAsGiven) {
  ObjectRef t = create_report_object(u"brenmoor254.ReportPageInstanceTpParam");
  EXPECT_EQ(get(t, u"ParameterKey").as_string(), u"");
  // Blanks, brackets and doubled apostrophes must all come back untouched. This holder neither
  // trims nor converts, in contrast to ReportParameter's value.
  put(t, u"ParameterKey", u" [From] ");
  put(t, u"ParameterValue", u" O''Brien ");
  EXPECT_EQ(get(t, u"ParameterKey").as_string(), u" [From] ");
  EXPECT_EQ(get(t, u"ParameterValue").as_string(), u" O''Brien ");
}

}  // namespace
}  // namespace brenmoor254::testing
