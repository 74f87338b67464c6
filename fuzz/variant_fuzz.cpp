// Variant conversions: every conversion of a value decoded from the input either succeeds or fails
// with 6, 13 or 94; what CStr writes reads back as the same value; comparison is antisymmetric;
// dates split into parts and made again stay the same.
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/automation/variant.h"
#include "platform/text/dates.h"
#include "platform/text/text.h"
#include "support/fuzz_env.h"

using namespace brenmoor254;
using automation::Date;
using automation::Variant;
using automation::VarType;
using fuzz::check;

namespace {

Variant consume_variant(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 9)) {
    case 0: return Variant();
    case 1: return Variant::null();
    case 2: return Variant(in.ConsumeBool());
    case 3: return Variant(in.ConsumeIntegral<uint8_t>());
    case 4: return Variant(in.ConsumeIntegral<int16_t>());
    case 5: return Variant(in.ConsumeIntegral<int32_t>());
    case 6: return Variant(fuzz::consume_double(in));
    case 7: return Variant(Date{fuzz::consume_double(in)});
    default: return Variant(fuzz::consume_text(in, 64));
  }
}

std::string describe(const Variant& v) {
  std::string s(fuzz::u8(Variant::type_name(v.type())));
  switch (v.type()) {
    case VarType::Double: return s + " " + std::to_string(v.as_double());
    case VarType::Date: return s + " " + std::to_string(v.as_date().serial);
    case VarType::String: return s + " \"" + fuzz::u8(v.as_string()) + "\"";
    default: return s;
  }
}

// Runs one conversion; a failure must carry a conversion's error number.
template <class F>
bool attempt(F&& f, const char* what, const Variant& v) {
  try {
    f();
    return true;
  } catch (const automation::Error& e) {
    const int n = e.number();
    check(n == 6 || n == 13 || n == 94, std::string(what) + " of " + describe(v) + " failed with " + std::to_string(n));
    return false;
  }
}

// CStr of a value and the conversion back to the value's type agree.
void check_text_round_trip(const Variant& v) {
  std::u16string s;
  if (!attempt([&] { s = automation::to_string(v); }, "CStr", v)) return;
  const Variant t(s);
  switch (v.type()) {
    case VarType::Boolean:
      check(automation::to_bool(t) == v.as_bool(), "CBool(CStr(" + describe(v) + "))");
      break;
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long:
      check(automation::to_long(t) == automation::to_long(v), "CLng(CStr(" + describe(v) + ")) gives " + fuzz::u8(s));
      break;
    case VarType::Double: {
      const double d = v.as_double();
      if (!std::isfinite(d)) break;
      double back = 0;
      // Fifteen digits of the largest doubles round past the largest double, as in the language.
      if (!automation::parse_number(s, back)) {
        check(std::fabs(d) > 1.79769313486231e308, "CStr(" + describe(v) + ") = \"" + fuzz::u8(s) + "\" is no number");
        break;
      }
      check(std::fabs(back - d) <= std::fabs(d) * 1e-14, "CDbl(CStr(" + describe(v) + ")) = " + std::to_string(back));
      break;
    }
    case VarType::Date: {
      Date back{};
      const bool ok = attempt([&] { back = automation::to_date(t); }, "CDate(CStr)", t);
      check(ok, "CDate(CStr(" + describe(v) + ")) of \"" + fuzz::u8(s) + "\" fails");
      // CStr shows whole seconds.
      check(std::fabs(back.serial - v.as_date().serial) <= 1.0 / 86400 + 1e-9,
            "CDate(CStr(" + describe(v) + ")) = " + std::to_string(back.serial) + " via \"" + fuzz::u8(s) + "\"");
      break;
    }
    case VarType::String:
      check(s == v.as_string(), "CStr of a text changes it");
      break;
    default:
      break;
  }
}

void check_conversions(const Variant& v) {
  attempt([&] { automation::to_bool(v); }, "CBool", v);
  attempt([&] { automation::to_byte(v); }, "CByte", v);
  int16_t i16 = 0;
  double d = 0;
  const bool has_i16 = attempt([&] { i16 = automation::to_int16(v); }, "CInt", v);
  const bool has_d = attempt([&] { d = automation::to_double(v); }, "CDbl", v);
  if (has_i16) {
    check(has_d, "CInt succeeds where CDbl fails: " + describe(v));
    check(i16 == automation::round_half_even(d), "CInt(" + describe(v) + ") = " + std::to_string(i16));
  }
  int32_t i32 = 0;
  if (attempt([&] { i32 = automation::to_long(v); }, "CLng", v)) {
    check(has_d && i32 == automation::round_half_even(d), "CLng(" + describe(v) + ") = " + std::to_string(i32));
  }
  Date date{};
  if (attempt([&] { date = automation::to_date(v); }, "CDate", v)) check_text_round_trip(Variant(date));
  check_text_round_trip(v);
  std::u16string s;
  attempt([&] { s = automation::to_text_or_empty(v); }, "text", v);
}

bool is_nan(const Variant& v) {
  return (v.type() == VarType::Double && std::isnan(v.as_double())) ||
         (v.type() == VarType::Date && std::isnan(v.as_date().serial));
}

void check_comparison(const Variant& a, const Variant& b) {
  int ab = 0, ba = 0;
  const bool x = attempt([&] { ab = automation::compare(a, b); }, "compare", a);
  const bool y = attempt([&] { ba = automation::compare(b, a); }, "compare", b);
  check(x == y, "compare(" + describe(a) + ", " + describe(b) + ") fails one way only");
  if (!x || is_nan(a) || is_nan(b)) return;
  check((ab > 0) == (ba < 0) && (ab == 0) == (ba == 0),
        "compare(" + describe(a) + ", " + describe(b) + ") is not antisymmetric");
  int aa = 1;
  if (attempt([&] { aa = automation::compare(a, a); }, "compare", a)) check(aa == 0, "compare(" + describe(a) + ", itself)");
}

void check_date_text(const std::u16string& s) {
  auto d = text::parse_date(s);
  if (!d) return;
  const Date again = text::make_date(text::split_date(*d));
  check(std::fabs(again.serial - d->serial) <= 1e-6, "parts of the date \"" + fuzz::u8(s) + "\" make another date");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const Variant a = consume_variant(in);
  const Variant b = consume_variant(in);
  check_conversions(a);
  check_conversions(b);
  check_comparison(a, b);
  if (a.is_string()) {
    check_date_text(a.as_string());
    double n = 0;
    if (automation::parse_number(a.as_string(), n)) check(std::isfinite(n), "a number text reads as no finite number");
  }
  return 0;
}
