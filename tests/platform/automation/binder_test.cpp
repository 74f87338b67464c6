// Late binding: conversions of arguments, write-back of by-reference parameters, optional
// arguments, the member errors.
#include <gtest/gtest.h>

#include "platform/automation/object.h"
#include "support/fixtures.h"

namespace brenmoor254::testing {
namespace {

using namespace automation;

class Sample final : public Object {
 public:
  const ClassInfo& class_info() const override;

  // Doubles n in place and returns the old value as text.
  std::u16string Twice(int16_t& n) {
    std::u16string old = text::decimal(n);
    n = static_cast<int16_t>(n * 2);
    return old;
  }
  // By value: the caller's variant is left as it was.
  int32_t Length(std::u16string s) { return static_cast<int32_t>(s.size()); }
  std::u16string Join(const std::u16string& a, std::u16string& b, bool upper, int32_t count) {
    b = a + b;
    std::u16string r = upper ? text::ucase(b) : b;
    return r + u"/" + text::decimal(count);
  }
  void Fail(std::u16string& s) {
    s = u"written";
    throw Error(errnum::InvalidCall, u"failed on purpose");
  }
  Variant Item(const Variant& index) { return Variant(u"item " + to_string(index)); }
  // Appends to a text and counts the calls: shows what a call changed and whether it was made.
  void Append(std::u16string& s, int16_t& n, Variant& v, ObjectRef& o) {
    ++Stored;
    s += u"+";
    n = static_cast<int16_t>(n + 1);
    v = Variant(u"v" + to_text_or_empty(v));
    o = nullptr;
  }
  // Two names of one length with the same first, middle and last letters.
  int32_t Alpha() { return 1; }
  int32_t Abpha() { return 2; }
  int32_t Stored = 0;
};

BRENMOOR254_CLASS_INFO(Sample, ClassBuilder<Sample>(u"Sample")
                                   .method(u"Twice", &Sample::Twice, {u"n"})
                                   .method(u"Length", &Sample::Length, {u"s"})
                                   .method(u"Join", &Sample::Join, {u"a", u"b", opt(u"upper"), opt(u"count")})
                                   .method(u"Fail", &Sample::Fail, {u"s"})
                                   .get(u"Item", &Sample::Item, {u"index"})
                                   .method(u"Append", &Sample::Append, {u"s", u"n", u"v", u"o"})
                                   .method(u"Alpha", &Sample::Alpha)
                                   .method(u"Abpha", &Sample::Abpha)
                                   .field(u"Stored", &Sample::Stored)
                                   .default_member(u"Item")
                                   .build())

class Binder : public ::testing::Test {
 protected:
  ObjectRef obj = std::make_shared<Sample>();
};

TEST_F(Binder, WritesByReferenceArgumentsBack) {
  std::vector<Variant> args{Variant(u"21")};  // text converted to the 16-bit parameter
  Variant r = call(obj, u"TWICE", args);       // names ignore letter case
  EXPECT_EQ(to_string(r), u"21");
  ASSERT_EQ(args[0].type(), VarType::Integer);
  EXPECT_EQ(args[0].as_int16(), 42);

  std::vector<Variant> byval{Variant(u"abc")};
  EXPECT_EQ(to_long(call(obj, u"length", byval)), 3);
  EXPECT_EQ(byval[0].as_string(), u"abc");
}

// By-reference texts, variants and objects are written where the caller holds them; a value of
// another type given for one is converted and comes back as the parameter's type; a conversion
// failure of any argument calls nothing and changes no argument.
TEST_F(Binder, ByReferenceArgumentsOfEveryKind) {
  ObjectRef other = std::make_shared<Sample>();
  std::vector<Variant> args{Variant(u"abc"), Variant(int16_t{4}), Variant(7), Variant(other)};
  call(obj, u"Append", args);
  EXPECT_EQ(args[0].as_string(), u"abc+");
  EXPECT_EQ(args[1].as_int16(), 5);
  EXPECT_EQ(args[2].as_string(), u"v7");
  ASSERT_TRUE(args[3].is_object());
  EXPECT_EQ(args[3].as_object(), nullptr);

  std::vector<Variant> converted{Variant(12), Variant(u"8"), Variant(), Variant()};
  call(obj, u"Append", converted);
  ASSERT_EQ(converted[0].type(), VarType::String);
  EXPECT_EQ(converted[0].as_string(), u"12+");
  ASSERT_EQ(converted[1].type(), VarType::Integer);
  EXPECT_EQ(converted[1].as_int16(), 9);

  const std::u16string big(1 << 20, u'x');
  std::vector<Variant> failing{Variant(big), Variant(u"not a number"), Variant(u"kept"), Variant(other)};
  const int32_t calls = static_cast<Sample&>(*obj).Stored;
  EXPECT_EQ(error_number([&] { call(obj, u"Append", failing); }), errnum::TypeMismatch);
  EXPECT_EQ(static_cast<Sample&>(*obj).Stored, calls) << "nothing was called";
  EXPECT_EQ(failing[0].as_string(), big);
  EXPECT_EQ(failing[1].as_string(), u"not a number");
  EXPECT_EQ(failing[2].as_string(), u"kept");
  EXPECT_EQ(failing[3].as_object(), other);
}

TEST_F(Binder, NamesAlikeButForInnerLettersFindTheirOwnMembers) {
  for (const char16_t* name : {u"Alpha", u"ALPHA", u"alpha", u"aLpHa"}) EXPECT_EQ(to_long(call(obj, name)), 1) << u8(name);
  for (const char16_t* name : {u"Abpha", u"ABPHA", u"abpha"}) EXPECT_EQ(to_long(call(obj, name)), 2) << u8(name);
  EXPECT_EQ(error_number([&] { call(obj, u"Acpha"); }), errnum::MemberNotSupported);
  EXPECT_EQ(error_number([&] { call(obj, u"Alph"); }), errnum::MemberNotSupported);
}

TEST_F(Binder, LeftOutOptionalArgumentsArriveEmpty) {
  std::vector<Variant> two{Variant(u"x"), Variant(u"y")};
  EXPECT_EQ(to_string(call(obj, u"Join", two)), u"xy/0");
  EXPECT_EQ(two[1].as_string(), u"xy");

  std::vector<Variant> missing{Variant(u"a"), Variant(u"b"), Variant::missing(), Variant(7)};
  EXPECT_EQ(to_string(call(obj, u"Join", missing)), u"ab/7");
  EXPECT_TRUE(missing[2].is_missing());

  std::vector<Variant> all{Variant(u"a"), Variant(u"b"), Variant(true), Variant(u"3")};
  EXPECT_EQ(to_string(call(obj, u"Join", all)), u"AB/3");
}

TEST_F(Binder, ReportsTheUsualErrors) {
  struct E {
    const char* what;
    std::u16string member;
    std::vector<Variant> args;
    int32_t error;
  };
  std::vector<E> cases = {
      {"unknown member", u"Nope", {}, errnum::MemberNotSupported},
      {"too few", u"Twice", {}, errnum::WrongArgumentCount},
      {"too many", u"Length", {Variant(u"a"), Variant(u"b")}, errnum::WrongArgumentCount},
      {"required left out", u"Join", {Variant::missing(), Variant(u"b")}, errnum::WrongArgumentCount},
      {"text for a number", u"Twice", {Variant(u"abc")}, errnum::TypeMismatch},
      {"overflow", u"Twice", {Variant(40000)}, errnum::Overflow},
      {"null for a text", u"Length", {Variant::null()}, errnum::InvalidUseOfNull},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(error_number([&] { call(obj, c.member, c.args); }), c.error);
  }
}

TEST_F(Binder, DeliversWhatAFailingMethodHadWritten) {
  std::vector<Variant> args{Variant(u"before")};
  try {
    call(obj, u"Fail", args);
    FAIL() << "Fail did not fail";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), errnum::InvalidCall);
    EXPECT_EQ(e.description(), u"failed on purpose");
  }
  EXPECT_EQ(args[0].as_string(), u"written");
}

TEST_F(Binder, PropertiesAndTheDefaultMember) {
  put(obj, u"stored", Variant(u"12"));
  EXPECT_EQ(get(obj, u"Stored").as_long(), 12);
  EXPECT_EQ(error_number([&] { put(obj, u"Stored", Variant(u"x")); }), errnum::TypeMismatch);
  std::vector<Variant> idx{Variant(3)};
  EXPECT_EQ(to_string(obj->get(u"", idx)), u"item 3");
  EXPECT_EQ(to_string(call(obj, u"", idx)), u"item 3");
  EXPECT_EQ(error_number([&] { put(obj, u"Twice", Variant(1)); }), errnum::MemberNotSupported);
}

}  // namespace
}  // namespace brenmoor254::testing
