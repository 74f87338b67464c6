// Every conversion rule of the automation variant lives here.
#include "platform/automation/variant.h"

#include <cmath>
#include <limits>

#include "platform/automation/error.h"
#include "platform/automation/object.h"
#include "platform/text/dates.h"
#include "platform/text/text.h"

namespace brenmoor254::automation {

bool Variant::is_numeric() const noexcept {
  switch (type()) {
    case VarType::Boolean:
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long:
    case VarType::Double:
      return true;
    default:
      return false;
  }
}

std::u16string_view Variant::type_name(VarType t) {
  switch (t) {
    case VarType::Empty: return u"Empty";
    case VarType::Null: return u"Null";
    case VarType::Boolean: return u"Boolean";
    case VarType::Byte: return u"Byte";
    case VarType::Integer: return u"Integer";
    case VarType::Long: return u"Long";
    case VarType::Double: return u"Double";
    case VarType::Date: return u"Date";
    case VarType::String: return u"String";
    case VarType::Object: return u"Object";
    case VarType::Missing: return u"Error";
  }
  return u"Empty";
}

double round_half_even(double x) { return std::nearbyint(x); }  // default rounding mode: to even

bool parse_number(std::u16string_view s, double& out) {
  std::size_t b = 0, e = s.size();
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  if (b == e) return false;
  std::string a;
  for (std::size_t i = b; i < e; ++i) {
    if (s[i] > 127) return false;
    a.push_back(static_cast<char>(s[i]));
  }
  if (a.size() > 2 && a[0] == '&' && (a[1] == 'H' || a[1] == 'h' || a[1] == 'O' || a[1] == 'o')) {
    int base = (a[1] == 'H' || a[1] == 'h') ? 16 : 8;
    uint64_t v = 0;
    for (std::size_t i = 2; i < a.size(); ++i) {
      int d;
      char c = a[i];
      if (c >= '0' && c <= '9') d = c - '0';
      else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return false;
      if (d >= base) return false;
      v = v * base + d;
      if (v > 0xFFFFFFFFull) return false;
    }
    // Hexadecimal literals are 16- or 32-bit signed values, as the language reads them.
    if (a.size() - 2 <= 4 && base == 16) out = static_cast<int16_t>(static_cast<uint16_t>(v));
    else out = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
  }
  // sign, digits, optional point and digits, optional exponent
  std::size_t i = 0;
  if (a[i] == '+' || a[i] == '-') ++i;
  std::size_t digits = 0;
  while (i < a.size() && std::isdigit(static_cast<unsigned char>(a[i]))) ++i, ++digits;
  if (i < a.size() && a[i] == '.') {
    ++i;
    while (i < a.size() && std::isdigit(static_cast<unsigned char>(a[i]))) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < a.size() && (a[i] == 'e' || a[i] == 'E')) {
    ++i;
    if (i < a.size() && (a[i] == '+' || a[i] == '-')) ++i;
    std::size_t ed = 0;
    while (i < a.size() && std::isdigit(static_cast<unsigned char>(a[i]))) ++i, ++ed;
    if (ed == 0) return false;
  }
  if (i != a.size()) return false;
  out = std::strtod(a.c_str(), nullptr);
  return std::isfinite(out);
}

namespace {

[[noreturn]] void mismatch() { throw Error::type_mismatch(); }

double numeric_value(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty: return 0;
    case VarType::Null: throw Error::invalid_use_of_null();
    case VarType::Boolean: return v.as_bool() ? -1 : 0;
    case VarType::Byte: return v.as_byte();
    case VarType::Integer: return v.as_int16();
    case VarType::Long: return v.as_long();
    case VarType::Double: return v.as_double();
    case VarType::Date: return v.as_date().serial;
    case VarType::String: {
      double d;
      if (parse_number(v.as_string(), d)) return d;
      mismatch();
    }
    default: mismatch();
  }
}

template <class T>
T integral(const Variant& v) {
  double d = round_half_even(numeric_value(v));
  if (!(d >= static_cast<double>(std::numeric_limits<T>::min()) &&
        d <= static_cast<double>(std::numeric_limits<T>::max())))
    throw Error::overflow();
  return static_cast<T>(d);
}

// The dates a variant can hold: 1 January 100 to 31 December 9999. A serial outside them (or not a
// number) has no calendar date; converting or formatting it overflows, as CDate(1E+308) does.
Date checked_date(double serial) {
  if (!(serial >= -657434.0 && serial < 2958466.0)) throw Error::overflow();
  return Date{serial};
}

}  // namespace

bool to_bool(const Variant& v) {
  switch (v.type()) {
    case VarType::Boolean: return v.as_bool();
    case VarType::String: {
      std::u16string t = text::trim(v.as_string());
      if (text::iequals(t, u"true")) return true;
      if (text::iequals(t, u"false")) return false;
      double d;
      if (parse_number(t, d)) return d != 0;
      mismatch();
    }
    default: return numeric_value(v) != 0;
  }
}

uint8_t to_byte(const Variant& v) { return integral<uint8_t>(v); }
int16_t to_int16(const Variant& v) { return integral<int16_t>(v); }
int32_t to_long(const Variant& v) { return integral<int32_t>(v); }
double to_double(const Variant& v) { return numeric_value(v); }

Date to_date(const Variant& v) {
  switch (v.type()) {
    case VarType::Date: return checked_date(v.as_date().serial);
    case VarType::String: {
      if (auto d = text::parse_date(v.as_string())) return *d;
      double n;
      if (parse_number(v.as_string(), n)) return checked_date(n);
      mismatch();
    }
    default: return checked_date(numeric_value(v));
  }
}

std::u16string to_string(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty: return u"";
    case VarType::Null: throw Error::invalid_use_of_null();
    case VarType::Boolean: return v.as_bool() ? u"True" : u"False";
    case VarType::Byte: return text::decimal(v.as_byte());
    case VarType::Integer: return text::decimal(v.as_int16());
    case VarType::Long: return text::decimal(v.as_long());
    case VarType::Double: return text::format_double(v.as_double());
    case VarType::Date: return text::format_date_variant(checked_date(v.as_date().serial));
    case VarType::String: return v.as_string();
    default: mismatch();
  }
}

std::u16string to_text_or_empty(const Variant& v) { return v.is_null() ? std::u16string() : to_string(v); }

ObjectRef to_object(const Variant& v) {
  if (v.is_object()) return v.as_object();
  if (v.is_empty()) return nullptr;
  mismatch();
}

int compare(const Variant& a, const Variant& b) {
  if (a.is_null() || b.is_null()) throw Error::invalid_use_of_null();
  if (a.is_object() || b.is_object() || a.is_missing() || b.is_missing()) mismatch();
  const bool as = a.is_string(), bs = b.is_string();
  if (as && bs) {
    const auto& x = a.as_string();
    const auto& y = b.as_string();
    return x < y ? -1 : (x == y ? 0 : 1);
  }
  if ((as && b.is_empty()) || (bs && a.is_empty())) {
    const std::u16string x = as ? a.as_string() : u"", y = bs ? b.as_string() : u"";
    return x < y ? -1 : (x == y ? 0 : 1);
  }
  double x = numeric_value(a), y = numeric_value(b);  // text beside a number must be numeric (else 13)
  return x < y ? -1 : (x == y ? 0 : 1);
}

}  // namespace brenmoor254::automation
