#pragma once
// The error object every failed call carries: number, description, source, as pages know it.
#include <cstdint>
#include <exception>
#include <string>

namespace brenmoor254::automation {

// Error numbers pages test for.
namespace errnum {
inline constexpr int32_t InvalidCall = 5;
inline constexpr int32_t Overflow = 6;
inline constexpr int32_t SubscriptOutOfRange = 9;
inline constexpr int32_t TypeMismatch = 13;
inline constexpr int32_t ObjectNotSet = 91;
inline constexpr int32_t InvalidUseOfNull = 94;
inline constexpr int32_t CannotCreateObject = 429;
inline constexpr int32_t MemberNotSupported = 438;
inline constexpr int32_t WrongArgumentCount = 450;
inline constexpr int32_t KeyInUse = 457;
inline constexpr int32_t NoCurrentRecord = 3021;
inline constexpr int32_t ItemNotFound = 3265;
inline constexpr int32_t RegExpSyntax = 5017;
inline constexpr int32_t DbStatement = -2147217900;
inline constexpr int32_t DbConstraint = -2147217873;
inline constexpr int32_t DbTruncation = -2147217833;
inline constexpr int32_t DbConnection = -2147467259;
}  // namespace errnum

class Error : public std::exception {
 public:
  Error(int32_t number, std::u16string description, std::u16string source = u"brenmoor254");

  int32_t number() const noexcept { return number_; }
  const std::u16string& description() const noexcept { return description_; }
  const std::u16string& source() const noexcept { return source_; }
  void set_source(std::u16string source) { source_ = std::move(source); }
  const char* what() const noexcept override { return what_.c_str(); }

  // The usual errors with their usual descriptions.
  static Error invalid_call();
  static Error overflow();
  static Error subscript_out_of_range();
  static Error type_mismatch();
  static Error object_not_set();
  static Error invalid_use_of_null();
  static Error cannot_create(std::u16string_view progid);
  static Error member_not_supported(std::u16string_view member);
  static Error wrong_argument_count();
  static Error key_in_use();
  static Error no_current_record();

 private:
  int32_t number_;
  std::u16string description_;
  std::u16string source_;
  std::string what_;
};

}  // namespace brenmoor254::automation
