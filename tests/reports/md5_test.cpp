// cMD5.md5: RFC 1321 digests, one message byte per UTF-16 code unit (its low 8 bits), padding at
// the 55/56 boundary.
#include <string>

#include "reports/report_objects.h"

namespace brenmoor254::testing {
namespace {

std::u16string md5_of(const std::u16string& message) {
  ObjectRef md5 = create_report_object(u"brenmoor254.cMD5");
  std::vector<Variant> args{Variant(message)};
  Variant result = call(md5, u"md5", args);
  EXPECT_EQ(args[0].as_string(), message) << "the argument is not changed";
  return text_of(result);
}

struct Case {
  std::u16string message;
  const char16_t* digest;
};

TEST(Md5Test, Rfc1321TestSuite) {
  const Case cases[] = {
      {u"", u"d41d8cd98f00b204e9800998ecf8427e"},
      {u"a", u"0cc175b9c0f1b6a831c399e269772661"},
      {u"abc", u"900150983cd24fb0d6963f7d28e17f72"},
      {u"message digest", u"f96b697d7cb7938d525a2f31aaf161d0"},
      {u"abcdefghijklmnopqrstuvwxyz", u"c3fcd3d76192e4007dfb496cca67e13b"},
      {u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", u"d174ab98d277d9f5a5611c2c9f419d9f"},
      {u"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       u"57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(md5_of(c.message), c.digest) << u8(c.message);
}

TEST(Md5Test, EachCodeUnitGivesItsLowByte) {
  const Case cases[] = {
      {u"\u00E9", u"3406877694691ddd1dfb0aca54681407"},         // the byte 0xE9
      {u"\u20AC", u"20a7f30fb9f8e145422b66b3d4f4da70"},         // the byte 0xAC
      {u"A\u0141", u"3b98e2dffc6cb06a89dcb0d5c60a0206"},        // the bytes 0x41 0x41, as "AA"
      {u"AA", u"3b98e2dffc6cb06a89dcb0d5c60a0206"},
      {u"\U0001F600", u"c151c5fa0f424dbf71e349896c45ec16"},    // surrogates D83D DE00: bytes 0x3D 0x00
  };
  for (const auto& c : cases) EXPECT_EQ(md5_of(c.message), c.digest) << u8(c.message);
}

TEST(Md5Test, PaddingAroundTheBlockBoundary) {
  // 55 units and the 0x80 byte and the length fit one block; 56 need a second one.
  const Case cases[] = {
      {std::u16string(55, u'a'), u"ef1772b6dff9a122358552954ad0df65"},
      {std::u16string(56, u'a'), u"3b0c8ac703f828b04c6c197006d17218"},
      {std::u16string(63, u'a'), u"b06521f39153d618550606be297466d5"},
      {std::u16string(64, u'a'), u"014842d480b571495a4a0363793f7367"},
      {std::u16string(65, u'a'), u"c743a45e0d2e6a95cb859adae0248435"},
  };
  for (const auto& c : cases) EXPECT_EQ(md5_of(c.message), c.digest) << c.message.size() << " units";
}

TEST(Md5Test, AlwaysThirtyTwoLowercaseHexDigits) {
  for (const std::u16string& m : {std::u16string(u"x"), std::u16string(1000, u'\uFFFF'), std::u16string(u"\0", 1)}) {
    std::u16string d = md5_of(m);
    ASSERT_EQ(d.size(), 32u);
    for (char16_t c : d) EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')) << u8(d);
  }
}

}  // namespace
}  // namespace brenmoor254::testing
