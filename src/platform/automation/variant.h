#pragma once
// The automation variant: the one value type that crosses the dispatch interface.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace brenmoor254::automation {

class Object;
using ObjectRef = std::shared_ptr<Object>;

enum class VarType { Empty, Null, Boolean, Byte, Integer, Long, Double, Date, String, Object, Missing };

// An automation date: days since 30 December 1899, the fraction being the time of day.
struct Date {
  double serial = 0.0;
  friend bool operator==(const Date&, const Date&) = default;
};

class Variant {
 public:
  Variant() = default;  // Empty
  Variant(bool v) : v_(v) {}
  Variant(uint8_t v) : v_(v) {}
  Variant(int16_t v) : v_(v) {}
  Variant(int32_t v) : v_(v) {}
  Variant(double v) : v_(v) {}
  Variant(Date v) : v_(v) {}
  Variant(std::u16string v) : v_(std::move(v)) {}
  Variant(std::u16string_view v) : v_(std::in_place_type<std::u16string>, v) {}
  Variant(const char16_t* v) : v_(std::in_place_type<std::u16string>, v) {}
  Variant(ObjectRef v) : v_(std::move(v)) {}
  template <class T>
    requires std::is_base_of_v<Object, T>
  Variant(std::shared_ptr<T> v) : v_(ObjectRef(std::move(v))) {}

  static Variant null() { Variant v; v.v_ = NullTag{}; return v; }
  // An optional argument the caller left out.
  static Variant missing() { Variant v; v.v_ = MissingTag{}; return v; }

  VarType type() const noexcept { return static_cast<VarType>(v_.index()); }
  bool is_empty() const noexcept { return type() == VarType::Empty; }
  bool is_null() const noexcept { return type() == VarType::Null; }
  bool is_missing() const noexcept { return type() == VarType::Missing; }
  bool is_string() const noexcept { return type() == VarType::String; }
  bool is_object() const noexcept { return type() == VarType::Object; }
  bool is_numeric() const noexcept;  // Boolean, Byte, Integer, Long, Double (not Date)

  // Raw access; the caller has checked type(). Use the conversions below otherwise.
  bool as_bool() const { return std::get<bool>(v_); }
  uint8_t as_byte() const { return std::get<uint8_t>(v_); }
  int16_t as_int16() const { return std::get<int16_t>(v_); }
  int32_t as_long() const { return std::get<int32_t>(v_); }
  double as_double() const { return std::get<double>(v_); }
  Date as_date() const { return std::get<Date>(v_); }
  const std::u16string& as_string() const { return std::get<std::u16string>(v_); }
  const ObjectRef& as_object() const { return std::get<ObjectRef>(v_); }
  // The text or object held, for writing in place; null when the variant holds another type.
  std::u16string* string_if() noexcept { return std::get_if<std::u16string>(&v_); }
  ObjectRef* object_if() noexcept { return std::get_if<ObjectRef>(&v_); }

  // Name of the type as pages see it: "Empty", "Null", "Boolean", ..., "Object".
  static std::u16string_view type_name(VarType t);

 private:
  struct NullTag { bool operator==(const NullTag&) const = default; };
  struct MissingTag { bool operator==(const MissingTag&) const = default; };
  std::variant<std::monostate, NullTag, bool, uint8_t, int16_t, int32_t, double, Date, std::u16string,
               ObjectRef, MissingTag>
      v_;
};

// Conversions with the automation rules (all in variant.cpp, tested as one table).
// Failures: 13 type mismatch, 6 overflow, 94 invalid use of Null.
bool to_bool(const Variant& v);             // CBool
uint8_t to_byte(const Variant& v);          // CByte
int16_t to_int16(const Variant& v);         // CInt: rounds half to even
int32_t to_long(const Variant& v);          // CLng: rounds half to even
double to_double(const Variant& v);         // CDbl
Date to_date(const Variant& v);             // CDate
std::u16string to_string(const Variant& v);  // CStr: Empty gives "", Null fails with 94
ObjectRef to_object(const Variant& v);      // an object reference; Empty/Nothing gives null, others 13

// Text of a value as a page would get it from string concatenation (Null gives "").
std::u16string to_text_or_empty(const Variant& v);

// Comparison with the automation rules: numeric when both sides are numbers or numeric text beside
// a number; Empty compares as 0 or "". Returns <0, 0, >0. Null on either side fails with 94.
int compare(const Variant& a, const Variant& b);

// Parses numeric text the way CDbl does ("12", " -3.5 ", "1e3", "&H1F"); false when it is no number.
bool parse_number(std::u16string_view text, double& out);

// Rounds half to even, as CInt and CLng do.
double round_half_even(double x);

}  // namespace brenmoor254::automation
