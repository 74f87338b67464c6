#include "utilities/cccheck.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "forms/html.h"
#include "platform/text/dates.h"
#include "platform/text/text.h"

namespace brenmoor254::utilities {
namespace {

struct CardType {
  std::u16string_view code;
  std::vector<std::size_t> lengths;
  std::vector<std::u16string_view> prefixes;  // empty: any leading digits pass
};

const std::vector<CardType>& card_types() {
  static const std::vector<CardType> types = {
      {u"V", {13, 16}, {u"4"}},
      {u"M", {16}, {u"51", u"52", u"53", u"54", u"55"}},
      {u"A", {15}, {u"34", u"37"}},
      {u"C", {14}, {u"300", u"301", u"302", u"303", u"304", u"305", u"36", u"38"}},
      {u"D", {16}, {u"6011"}},
      {u"E", {15}, {u"2014", u"2149"}},
      {u"J", {15, 16}, {u"3", u"2131", u"1800"}},
      {u"SW", {16, 18, 19}, {}},
      {u"DE", {13, 16}, {u"4"}},
  };
  return types;
}

// Failure bits and their messages, in message order.
constexpr int16_t kWrongType = 1, kWrongLength = 2, kWrongChecksum = 4, kUnknownType = 8, kBadExpiry = 16;
constexpr std::array<std::pair<int16_t, std::u16string_view>, 5> kMessages = {{
    {kWrongType, u";Wrong card type"},
    {kWrongLength, u";Wrong length"},
    {kWrongChecksum, u";Wrong checksum"},
    {kUnknownType, u";Unknown cardtype"},
    {kBadExpiry, u";Invalid expiry date"},
}};

bool luhn_ok(std::u16string_view digits) {
  int sum = 0;
  std::size_t position = 1;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it, ++position) {
    int d = *it - u'0';
    if (position % 2 == 1) sum += d;
    else sum += (2 * d) % 10 + (d >= 5 ? 1 : 0);
  }
  return sum % 10 == 0;
}

}  // namespace

std::u16string cccheck::fCheckCC(std::u16string ccnumber, std::u16string cctype, const std::u16string& Exp_Month,
                                 const std::u16string& Exp_Year) {
  const std::u16string type = text::ucase(cctype);
  if (type == u"O") return u"True";

  static const CardType kUnknown{};
  const CardType* card = &kUnknown;
  for (const auto& t : card_types())
    if (t.code == type) card = &t;

  std::u16string digits;
  for (char16_t c : ccnumber)
    if (c >= u'0' && c <= u'9') digits += c;

  int16_t failures = 0;
  bool prefix_ok = card->code == u"SW";
  for (auto p : card->prefixes) prefix_ok = prefix_ok || text::starts_with(digits, p);
  if (!prefix_ok) failures |= kWrongType;

  bool length_ok = false;
  for (auto n : card->lengths) length_ok = length_ok || digits.size() == n;
  if (!length_ok) failures |= kWrongLength;

  if (!luhn_ok(digits)) failures |= kWrongChecksum;
  if (card->lengths.empty()) failures |= kUnknownType;

  if (Exp_Year.empty() || Exp_Month.empty()) {
    failures |= kBadExpiry;
  } else {
    const int16_t year = automation::to_int16(automation::Variant(Exp_Year));
    const int16_t month = automation::to_int16(automation::Variant(Exp_Month));
    const text::DateParts today = text::split_date(text::now_local());
    if (year < today.year || (year == today.year && month < today.month)) failures |= kBadExpiry;
  }

  if (failures == 0) return u"True";
  std::u16string message;
  for (const auto& [bit, part] : kMessages)
    if (forms::IsBitSet(failures, bit)) message += part;
  return message.substr(1);
}

BRENMOOR254_CLASS_INFO(cccheck, automation::ClassBuilder<cccheck>(u"cccheck")
                                    .method(u"fCheckCC", &cccheck::fCheckCC,
                                            {u"ccnumber", u"cctype", u"Exp_Month", u"Exp_Year"})
                                    .build())

}  // namespace brenmoor254::utilities
