// cccheck.fCheckCC through the dispatch interface.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "utilities/cccheck.h"

namespace brenmoor254::testing {
namespace {

// Completes a number with the digit that makes the standard Luhn sum a multiple of 10.
std::u16string with_check_digit(const std::string& body) {
  int sum = 0;
  bool twice = true;  // the digit left of the check digit is doubled
  for (auto it = body.rbegin(); it != body.rend(); ++it, twice = !twice) {
    int d = *it - '0';
    if (twice) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    sum += d;
  }
  return text::u16(body + std::to_string((10 - sum % 10) % 10));
}

struct Today {
  int year, month;
};
Today today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1};
}

class CardCheckTest : public ::testing::Test {
 protected:
  std::u16string check(const std::u16string& number, const std::u16string& type, const std::u16string& month,
                       const std::u16string& year) {
    return call(obj_, u"fCheckCC", number, type, month, year).as_string();
  }
  std::u16string check_now(const std::u16string& number, const std::u16string& type) {
    Today t = today();
    return check(number, type, text::decimal(t.month), text::decimal(t.year));
  }
  ObjectRef obj_ = create(u"brenmoor254.cccheck");
};

TEST_F(CardCheckTest, EveryTypeAcceptsItsPrefixesAndLengths) {
  struct Case {
    std::u16string type;
    std::string body;  // without its check digit
  };
  const std::vector<Case> cases = {
      {u"V", "411111111111"},       {u"V", "411111111111111"},    {u"M", "510000000000000"},
      {u"M", "555555555555444"},    {u"A", "37828224631000"},     {u"A", "34000000000000"},
      {u"C", "3056930902590"},      {u"C", "3600000000000"},      {u"C", "3800000000000"},
      {u"D", "601111111111111"},    {u"E", "20140000000000"},     {u"E", "21490000000000"},
      {u"J", "353011133330000"},    {u"J", "21310000000000"},     {u"J", "18000000000000"},
      {u"SW", "675964982643845"},   {u"SW", "12345678901234567"}, {u"SW", "000000000000000000"},
      {u"DE", "400000000000"},      {u"DE", "400000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(check_now(with_check_digit(c.body), c.type), u"True") << u8(c.type) << " " << c.body;
}

TEST_F(CardCheckTest, SingleFailures) {
  const std::u16string visa = u"4111111111111111";
  EXPECT_EQ(check_now(visa, u"V"), u"True");
  EXPECT_EQ(check_now(visa, u"v"), u"True");
  EXPECT_EQ(check_now(u"4111 1111-1111 1111", u"V"), u"True");
  EXPECT_EQ(check_now(visa, u"M"), u"Wrong card type");
  EXPECT_EQ(check_now(u"4111111111111112", u"V"), u"Wrong checksum");
  EXPECT_EQ(check_now(with_check_digit("41111111111111"), u"V"), u"Wrong length");  // 15 digits
  EXPECT_EQ(check_now(with_check_digit("4111111111111111"), u"SW"), u"Wrong length");  // 17 digits
  EXPECT_EQ(check_now(with_check_digit("9111111111111111"), u"SW"), u"Wrong length");
}

TEST_F(CardCheckTest, OtherTypeIsNeverChecked) {
  EXPECT_EQ(check(u"", u"O", u"", u""), u"True");
  EXPECT_EQ(check(u"garbage", u"o", u"x", u"y"), u"True");
}

TEST_F(CardCheckTest, UnknownTypeAndMessageOrder) {
  EXPECT_EQ(check_now(u"4111111111111111", u"X"), u"Wrong card type;Wrong length;Unknown cardtype");
  EXPECT_EQ(check(u"1234", u"X", u"", u""),
            u"Wrong card type;Wrong length;Wrong checksum;Unknown cardtype;Invalid expiry date");
  EXPECT_EQ(check(u"4111111111111112", u"V", u"", u"2999"), u"Wrong checksum;Invalid expiry date");
  // No digits at all: the check digit test passes on the sum 0.
  EXPECT_EQ(check_now(u"", u"V"), u"Wrong card type;Wrong length");
}

TEST_F(CardCheckTest, ExpiryDates) {
  const std::u16string visa = u"4111111111111111";
  const Today t = today();
  const std::u16string year = text::decimal(t.year), month = text::decimal(t.month);
  const std::u16string bad = u"Invalid expiry date";
  EXPECT_EQ(check(visa, u"V", month, year), u"True");  // the current month is still valid
  EXPECT_EQ(check(visa, u"V", u"1", text::decimal(t.year + 1)), u"True");
  EXPECT_EQ(check(visa, u"V", u"12", text::decimal(t.year - 1)), bad);
  if (t.month > 1) {
    EXPECT_EQ(check(visa, u"V", text::decimal(t.month - 1), year), bad);
  }
  if (t.month < 12) {
    EXPECT_EQ(check(visa, u"V", text::decimal(t.month + 1), year), u"True");
  }
  EXPECT_EQ(check(visa, u"V", u"", year), bad);
  EXPECT_EQ(check(visa, u"V", month, u""), bad);
  // A two-digit year is a year of the first century.
  EXPECT_EQ(check(visa, u"V", u"12", text::decimal((t.year + 5) % 100)), bad);
}

TEST_F(CardCheckTest, ExpiryThatIsNoNumberFails) {
  const std::u16string visa = u"4111111111111111";
  EXPECT_EQ(error_number([&] { check(visa, u"V", u"abc", u"2030"); }), 13);
  EXPECT_EQ(error_number([&] { check(visa, u"V", u"1", u"next"); }), 13);
  EXPECT_EQ(error_number([&] { check(visa, u"V", u"1", u"40000"); }), 6);
}

TEST_F(CardCheckTest, ExpiryArgumentsAreNotChanged) {
  Today t = today();
  std::vector<Variant> args{u"4111111111111111", u"V", int32_t{t.month}, int32_t{t.year}};
  EXPECT_EQ(call(obj_, u"fCheckCC", args).as_string(), u"True");
  EXPECT_EQ(args[2].type(), automation::VarType::Long);
  EXPECT_EQ(args[3].as_long(), t.year);
}

}  // namespace
}  // namespace brenmoor254::testing
