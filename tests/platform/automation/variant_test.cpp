// The conversion rules of the variant, as one table.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/automation/variant.h"
#include "platform/text/dates.h"
#include "support/fixtures.h"

namespace brenmoor254::testing {
namespace {

using automation::Date;
using namespace automation;

struct Case {
  const char* name;
  std::function<Variant()> convert;  // the conversion under test, result as a variant
  Variant expected;                  // compared by type and value
  int32_t error = 0;                 // or the error it fails with
};

Variant I(int16_t v) { return Variant(v); }
Variant L(int32_t v) { return Variant(v); }
Variant S(const char16_t* s) { return Variant(s); }

TEST(VariantConversion, FollowsTheAutomationRules) {
  const Date d2024 = *text::parse_date(u"31/12/2024");
  const std::vector<Case> cases = {
      {"CStr(True)", [] { return Variant(to_string(Variant(true))); }, S(u"True")},
      {"CStr(False)", [] { return Variant(to_string(Variant(false))); }, S(u"False")},
      {"CStr(Empty)", [] { return Variant(to_string(Variant())); }, S(u"")},
      {"CStr(Null)", [] { return Variant(to_string(Variant::null())); }, {}, errnum::InvalidUseOfNull},
      {"CStr(12.5)", [] { return Variant(to_string(Variant(12.5))); }, S(u"12.5")},
      {"CStr(1E+20)", [] { return Variant(to_string(Variant(1e20))); }, S(u"1E+20")},
      {"CStr(-7 Long)", [] { return Variant(to_string(L(-7))); }, S(u"-7")},
      {"CStr(date)", [d2024] { return Variant(to_string(Variant(d2024))); }, S(u"31/12/2024")},
      {"CStr(date of year 100)", [] { return Variant(to_string(Variant(Date{-657434}))); }, S(u"01/01/0100")},
      {"CDate(CStr(date of year 100))", [] { return Variant(to_date(Variant(to_string(Variant(Date{-657434}))))); },
       Variant(Date{-657434})},
      {"CInt(\"12.5\") half to even", [] { return I(to_int16(S(u"12.5"))); }, I(12)},
      {"CInt(\"13.5\") half to even", [] { return I(to_int16(S(u"13.5"))); }, I(14)},
      {"CInt(-2.5)", [] { return I(to_int16(Variant(-2.5))); }, I(-2)},
      {"CInt(\" 42 \")", [] { return I(to_int16(S(u" 42 "))); }, I(42)},
      {"CInt(\"abc\")", [] { return I(to_int16(S(u"abc"))); }, {}, errnum::TypeMismatch},
      {"CInt(\"\")", [] { return I(to_int16(S(u""))); }, {}, errnum::TypeMismatch},
      {"CInt(40000)", [] { return I(to_int16(L(40000))); }, {}, errnum::Overflow},
      {"CInt(-32768)", [] { return I(to_int16(L(-32768))); }, I(-32768)},
      {"CInt(True)", [] { return I(to_int16(Variant(true))); }, I(-1)},
      {"CInt(Empty)", [] { return I(to_int16(Variant())); }, I(0)},
      {"CInt(Null)", [] { return I(to_int16(Variant::null())); }, {}, errnum::InvalidUseOfNull},
      {"CLng(\"&H1F\")", [] { return L(to_long(S(u"&H1F"))); }, L(31)},
      {"CLng(3000000000)", [] { return L(to_long(Variant(3e9))); }, {}, errnum::Overflow},
      {"CByte(256)", [] { return Variant(to_byte(L(256))); }, {}, errnum::Overflow},
      {"CByte(-1)", [] { return Variant(to_byte(L(-1))); }, {}, errnum::Overflow},
      {"CDbl(\"1e3\")", [] { return Variant(to_double(S(u"1e3"))); }, Variant(1000.0)},
      {"CBool(\"true\")", [] { return Variant(to_bool(S(u"true"))); }, Variant(true)},
      {"CBool(\"FALSE\")", [] { return Variant(to_bool(S(u"FALSE"))); }, Variant(false)},
      {"CBool(\"0\")", [] { return Variant(to_bool(S(u"0"))); }, Variant(false)},
      {"CBool(\"2\")", [] { return Variant(to_bool(S(u"2"))); }, Variant(true)},
      {"CBool(\"yes\")", [] { return Variant(to_bool(S(u"yes"))); }, {}, errnum::TypeMismatch},
      {"CBool(Empty)", [] { return Variant(to_bool(Variant())); }, Variant(false)},
      {"CDate(\"31/12/2024\")", [] { return Variant(to_date(S(u"31/12/2024"))); }, Variant(d2024)},
      {"CDate(\"2024-12-31\")", [] { return Variant(to_date(S(u"2024-12-31"))); }, Variant(d2024)},
      {"CDate(\"31 Dec 2024\")", [] { return Variant(to_date(S(u"31 Dec 2024"))); }, Variant(d2024)},
      {"CDate(\"31-dec-2024\")", [] { return Variant(to_date(S(u"31-dec-2024"))); }, Variant(d2024)},
      {"CDate(\"31/02/2024\")", [] { return Variant(to_date(S(u"31/02/2024"))); }, {}, errnum::TypeMismatch},
      {"CDate(\"soon\")", [] { return Variant(to_date(S(u"soon"))); }, {}, errnum::TypeMismatch},
      {"CDate(2958465.5) last day", [] { return Variant(to_date(Variant(2958465.5))); }, Variant(Date{2958465.5})},
      {"CDate(-657434) first day", [] { return Variant(to_date(L(-657434))); }, Variant(Date{-657434})},
      {"CDate(1E+308)", [] { return Variant(to_date(Variant(1e308))); }, {}, errnum::Overflow},
      {"CDate(\"-1e300\")", [] { return Variant(to_date(S(u"-1e300"))); }, {}, errnum::Overflow},
      {"CDate(NaN)", [] { return Variant(to_date(Variant(std::nan("")))); }, {}, errnum::Overflow},
      {"CStr(date past 9999)", [] { return Variant(to_string(Variant(Date{1e308}))); }, {}, errnum::Overflow},
      {"CStr(date NaN)", [] { return Variant(to_string(Variant(Date{std::nan("")}))); }, {}, errnum::Overflow},
      {"compare(\"10\", 9) numeric", [] { return L(compare(S(u"10"), L(9))); }, L(1)},
      {"compare(\"10\", \"9\") textual", [] { return L(compare(S(u"10"), S(u"9"))); }, L(-1)},
      {"compare(\"abc\", 1)", [] { return L(compare(S(u"abc"), L(1))); }, {}, errnum::TypeMismatch},
      {"compare(Empty, 0)", [] { return L(compare(Variant(), L(0))); }, L(0)},
      {"compare(Empty, \"\")", [] { return L(compare(Variant(), S(u""))); }, L(0)},
      {"compare(True, -1)", [] { return L(compare(Variant(true), L(-1))); }, L(0)},
      {"compare(Null, 1)", [] { return L(compare(Variant::null(), L(1))); }, {}, errnum::InvalidUseOfNull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.error) {
      EXPECT_EQ(error_number([&] { c.convert(); }), c.error);
      continue;
    }
    Variant got = c.convert();
    ASSERT_EQ(got.type(), c.expected.type());
    EXPECT_EQ(compare(got, c.expected), 0);
  }
}

TEST(DateText, RecognisesTheServerFormsOnly) {
  struct D {
    const char16_t* text;
    const char16_t* iso;  // nullptr: no date
  };
  const D cases[] = {
      {u"05/03/2024", u"2024-03-05 00:00:00.000"},      {u"5/3/24", u"2024-03-05 00:00:00.000"},
      {u"05/03/2024 14:30", u"2024-03-05 14:30:00.000"}, {u"2024-03-05T14:30:05", u"2024-03-05 14:30:05.000"},
      {u" 2024-03-05 ", u"2024-03-05 00:00:00.000"},     {u"5 March 2024", u"2024-03-05 00:00:00.000"},
      {u"29/02/2023", nullptr},                          {u"2024-13-01", nullptr},
      {u"12/25", nullptr},                               {u"", nullptr},
      {u"05/03/2024 25:00", nullptr},                    {u"2024-03-05 junk", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(u8(c.text));
    auto d = text::parse_date(c.text);
    if (!c.iso) {
      EXPECT_FALSE(d.has_value());
      continue;
    }
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(text::format_iso(*d), c.iso);
  }
}

}  // namespace
}  // namespace brenmoor254::testing
