// orderNumber, RegEx and Codes through the dispatch interface.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/text/dates.h"
#include "support/fixtures.h"
#include "utilities/codes.h"
#include "utilities/order_number.h"
#include "utilities/reg_ex.h"

namespace brenmoor254::testing {
namespace {

std::string date_digits(automation::Date d) {
  auto p = text::split_date(d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d%02d%04d", p.day, p.month, p.year);
  return buf;
}

TEST(OrderNumber, FiveHexDigitsThenDateAndTime) {
  auto obj = create(u"brenmoor254.orderNumber");
  const std::string before = date_digits(text::now_local());
  const std::string id = u8(call(obj, u"GetOrderId").as_string());
  const std::string after = date_digits(text::now_local());
  // Day, month, year, then hours, minutes and seconds (left out at exactly midnight).
  std::smatch m;
  ASSERT_TRUE(std::regex_match(id, m, std::regex("([0-9A-F]{5})([0-9]{8})([0-9]{6})?"))) << id;
  EXPECT_TRUE(m[2] == before || m[2] == after) << id;
  EXPECT_EQ(id.find_first_of(" /:"), std::string::npos);
}

TEST(OrderNumber, RandomPartVaries) {
  auto obj = create(u"brenmoor254.orderNumber");
  std::set<std::string> prefixes;
  for (int i = 0; i < 20; ++i) prefixes.insert(u8(call(obj, u"GetOrderId").as_string()).substr(0, 5));
  EXPECT_GT(prefixes.size(), 1u);
}

class RegExTest : public ::testing::Test {
 protected:
  std::u16string test(std::u16string_view pattern, std::u16string_view text) {
    Variant r = call(obj_, u"TestRegExp", std::u16string(pattern), std::u16string(text));
    EXPECT_EQ(r.type(), automation::VarType::String);
    return r.as_string();
  }
  ObjectRef obj_ = create(u"brenmoor254.RegEx");
};

TEST_F(RegExTest, Matches) {
  struct Case {
    std::u16string pattern, text, result;
  };
  const std::vector<Case> cases = {
      {u"^hello", u"HELLO world", u"1"},           // case ignored
      {u"^hello", u"say hello", u"0"},             // anchored at the start
      {u"world$", u"Hello WORLD", u"1"},
      {u"world$", u"world\n", u"0"},               // "$" only at the very end
      {u"\\d{3}-\\d{4}", u"call 555-1234 now", u"1"},  // searched anywhere
      {u"^[A-Z]{1,2}[0-9][0-9A-Z]? ?[0-9][A-Z]{2}$", u"sw1a 1aa", u"1"},
      {u"^[^@\\s]+@[^@\\s]+\\.[a-z]{2,}$", u"someone@example.org", u"1"},
      {u"^[^@\\s]+@[^@\\s]+\\.[a-z]{2,}$", u"someone@@example", u"0"},
      {u"\\u0041", u"xa", u"1"},                   // JavaScript escapes
      {u"\\x41", u"A", u"1"},
      {u"[]", u"anything", u"0"},                  // an empty class matches nothing
      {u"a[^]b", u"a\nb", u"1"},                   // and its negation any character
      {u"(a)?\\1b", u"b", u"1"},                   // an unset group matches the empty text
      {u"caf\u00C9", u"CAF\u00E9", u"1"},
      {u"^$", u"", u"1"},
      {u"", u"text", u"1"},
      {u"a", u"\xD800" u"a", u"1"},                // a lone surrogate in the text is no failure
  };
  for (const auto& c : cases) EXPECT_EQ(test(c.pattern, c.text), c.result) << u8(c.pattern) << " on " << u8(c.text);
}

TEST_F(RegExTest, InvalidPatternFails) {
  for (std::u16string p : {u"(", u"[a-", u"*", u"a{2,1}", u"(?<"}) {
    try {
      test(p, u"text");
      ADD_FAILURE() << "no failure for " << u8(p);
    } catch (const automation::Error& e) {
      EXPECT_EQ(e.number(), 5017) << u8(p);
      EXPECT_EQ(e.description(), u"Syntax error in regular expression");
    }
  }
}

TEST_F(RegExTest, CatastrophicPatternEndsWithAnError) {
  const std::u16string text = std::u16string(60, u'a') + u"b";
  EXPECT_EQ(error_number([&] { test(u"(a+)+$", text); }), 5);
  EXPECT_EQ(error_number([&] { test(u"^(\\w+\\s?)*$", std::u16string(60, u'x') + u"!"); }), 5);
  // The same patterns still answer where they need little work, and long texts are no failure.
  EXPECT_EQ(test(u"(a+)+$", u"aaa"), u"1");
  EXPECT_EQ(test(u"^(\\w|\\s)*$", std::u16string(20000, u'w')), u"1");
  EXPECT_EQ(test(u"needle", std::u16string(200000, u'h') + u"NEEDLE"), u"1");
}

TEST(WeeklyCode, ModCodeMapsEveryTwoDigitNumberToPrintableAscii) {
  auto obj = create(u"brenmoor254.Codes");
  for (int32_t n = 0; n <= 99; ++n) {
    std::vector<Variant> args{n};
    std::u16string c = call(obj, u"modCode", args).as_string();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_GE(c[0], u'!');
    EXPECT_LE(c[0], u'~');
    EXPECT_EQ(automation::to_long(args[0]), c[0]) << n;  // the code is written back
  }
  std::vector<Variant> text_arg{u"12"};
  EXPECT_EQ(call(obj, u"modCode", text_arg).as_string(), u"-");
  EXPECT_EQ(automation::to_long(text_arg[0]), 45);
  EXPECT_EQ(error_number([&] { call(obj, u"modCode", u"abc"); }), 13);
  EXPECT_EQ(error_number([&] { call(obj, u"modCode", int32_t{-200}); }), 5);
}

TEST(WeeklyCode, SameWithinAWeekDifferentNextWeek) {
  utilities::Codes codes;
  // 14 June 2026 is a Sunday.
  const automation::Date sunday = text::make_date({2026, 6, 14});
  const std::u16string code = codes.code_for(sunday);
  ASSERT_EQ(code.size(), 4u);
  for (int d = 1; d < 7; ++d) EXPECT_EQ(codes.code_for(automation::Date{sunday.serial + d}), code) << d;
  EXPECT_NE(codes.code_for(automation::Date{sunday.serial + 7}), code);
  // The week around New Year: 1 January 2026 is a Thursday, so week 2 begins on Sunday 4 January.
  EXPECT_EQ(codes.code_for(text::make_date({2026, 1, 3})), codes.code_for(text::make_date({2026, 1, 1})));
  EXPECT_NE(codes.code_for(text::make_date({2026, 1, 4})), codes.code_for(text::make_date({2026, 1, 3})));
}

TEST(WeeklyCode, WeeksOfTheDecadeHaveTheirOwnCodes) {
  utilities::Codes codes;
  std::set<std::u16string> seen;
  int weeks = 0;
  for (automation::Date d = text::make_date({2024, 1, 7}); d.serial < text::make_date({2034, 1, 1}).serial;
       d.serial += 7, ++weeks) {
    std::u16string c = codes.code_for(d);
    for (char16_t ch : c) ASSERT_TRUE(ch >= u'!' && ch <= u'~') << u8(c);
    seen.insert(c);
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(weeks));
}

TEST(WeeklyCode, GetCodesIsTodaysCode) {
  auto obj = create(u"brenmoor254.Codes");
  utilities::Codes codes;
  const std::u16string before = codes.code_for(text::now_local());
  Variant r = call(obj, u"GetCodes");
  const std::u16string after = codes.code_for(text::now_local());
  ASSERT_EQ(r.type(), automation::VarType::String);
  EXPECT_TRUE(r.as_string() == before || r.as_string() == after);
}

}  // namespace
}  // namespace brenmoor254::testing
