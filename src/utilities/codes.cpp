#include "utilities/codes.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/text/dates.h"
#include "platform/text/text.h"
#include "utilities/cipher_codes.h"

namespace brenmoor254::utilities {
namespace {

// The constants of the weekly code. Every place that checks a weekly code must use exactly these:
//   week number  = weeks counted from Sunday, week 1 being the week that holds 1 January
//                  (1 to 54; the week around New Year has two codes, one per year);
//   number       = kYearMultiplier * (year mod 100) + week - kOffset
//                  (the offset is negative, so the number lies between 1,152 and 8,432);
//   digits       = log10(number) written with exactly kDecimals digits after the decimal point,
//                  rounded to nearest (printf "%.12f");
//   groups       = the two digits after the point starting at each of kGroupStarts (1 being the
//                  first digit after the point), in that order, each read as a number 0 to 99;
//   character    = modCode(group): group + kModOffset, less kModWrap when above kModUpper,
//                  so 0 to 99 give the printable ASCII characters 33 to 126.
constexpr int kYearMultiplier = 73;
constexpr int kOffset = -1151;
constexpr int kDecimals = 12;
constexpr std::array<int, 4> kGroupStarts = {7, 3, 9, 5};
constexpr int kModOffset = 33;
constexpr int kModUpper = 126;
constexpr int kModWrap = 94;

}  // namespace

std::u16string Codes::code_for(automation::Date day) {
  const text::DateParts parts = text::split_date(day);
  const automation::Date jan1 = text::make_date(text::DateParts{parts.year, 1, 1});
  const int day_of_year = static_cast<int>(std::floor(day.serial) - jan1.serial) + 1;
  const int week = (day_of_year - 1 + text::weekday(jan1) - 1) / 7 + 1;
  const int number = kYearMultiplier * (parts.year % 100) + week - kOffset;

  char digits[64];
  std::snprintf(digits, sizeof digits, "%.*f", kDecimals, std::log10(static_cast<double>(number)));
  const std::string_view s = digits;
  const std::size_t point = s.find('.');
  std::u16string out;
  for (int start : kGroupStarts) {
    const std::size_t at = point + static_cast<std::size_t>(start);
    automation::Variant group(static_cast<int32_t>((s[at] - '0') * 10 + (s[at + 1] - '0')));
    out += automation::to_string(modCode(group));
  }
  return out;
}

automation::Variant Codes::GetCodes() { return automation::Variant(code_for(text::now_local())); }

automation::Variant Codes::modCode(automation::Variant& code) {
  int32_t n = automation::to_long(code);
  if (n > INT32_MAX - kModOffset) throw automation::Error::overflow();
  n += kModOffset;
  if (n > kModUpper) n -= kModWrap;
  code = automation::Variant(n);
  return automation::Variant(std::u16string(1, detail::ansi_char(n)));
}

BRENMOOR254_CLASS_INFO(Codes, automation::ClassBuilder<Codes>(u"Codes")
                                  .method(u"GetCodes", &Codes::GetCodes)
                                  .method(u"modCode", &Codes::modCode, {u"code"})
                                  .build())

}  // namespace brenmoor254::utilities
