// decrypt, OleDB and Encoder through the dispatch interface.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/db/connection_string.h"
#include "support/config_file.h"
#include "support/fixtures.h"
#include "utilities/decrypt.h"
#include "utilities/encoder.h"
#include "utilities/oledb.h"

namespace brenmoor254::testing {
namespace {

using automation::VarType;

// A 14-character key, as the existing scrambled texts were made with.
constexpr const char* kKeyLine = "[brenmoor254]\nCipherKey=Kx7#pQ2!mZ9@aB\n";
constexpr std::u16string_view kKey = u"Kx7#pQ2!mZ9@aB";

class CipherTest : public ::testing::Test {
 protected:
  TempDir dir_;
  ConfigFile config_{dir_, std::string(kKeyLine)};
  ObjectRef decrypt_ = create(u"brenmoor254.decrypt");
  ObjectRef oledb_ = create(u"brenmoor254.OleDB");
  ObjectRef encoder_ = create(u"brenmoor254.Encoder");
};

TEST_F(CipherTest, EncryptAddsTheRepeatedKeyCodes) {
  // 'A' + 'K' = 65 + 75 = 140 (U+0152 in Windows-1252); 'B' + 'x' = 66 + 120 = 186 (U+00BA).
  EXPECT_EQ(call(decrypt_, u"fEncryptString", u"AB").as_string(), u"\u0152\u00BA");
  // Past the key's 14 characters the key starts again: character 15 pairs with 'K'.
  std::u16string fifteen(15, u'\x01');
  std::u16string enc = call(decrypt_, u"fEncryptString", fifteen).as_string();
  ASSERT_EQ(enc.size(), 15u);
  EXPECT_EQ(enc[14], enc[0]);
  EXPECT_EQ(enc[0], u'L');  // 1 + 75
}

TEST_F(CipherTest, RoundTrips) {
  const std::vector<std::u16string> texts = {u"a", u"password", u"Hello, World! 123", u"A text longer than the key itself",
                                             std::u16string(300, u'z'), u"\u20AC5 \u2013 ok"};
  for (const auto& t : texts) {
    Variant enc = call(decrypt_, u"fEncryptString", t);
    ASSERT_EQ(enc.type(), VarType::String);
    EXPECT_NE(enc.as_string(), t);
    EXPECT_EQ(call(decrypt_, u"fDecryptString", enc).as_string(), t) << u8(t);
  }
}

TEST_F(CipherTest, EmptyTexts) {
  EXPECT_EQ(call(decrypt_, u"fEncryptString", u"").type(), VarType::Empty);
  Variant dec = call(decrypt_, u"fDecryptString", u"");
  ASSERT_EQ(dec.type(), VarType::Boolean);
  EXPECT_FALSE(dec.as_bool());
}

TEST_F(CipherTest, CodeOutsideThePageFails) {
  // Code 200 paired with 'K' (75 > 55) passes 255; paired with '7' (55) it gives exactly 255.
  EXPECT_EQ(error_number([&] { call(decrypt_, u"fEncryptString", u"\u00C8"); }), 5);
  EXPECT_EQ(call(decrypt_, u"fEncryptString", u"aa\u00C8").as_string().back(), u'\u00FF');
  // Below 0 on the way back.
  EXPECT_EQ(error_number([&] { call(decrypt_, u"fDecryptString", u"A"); }), 5);
}

TEST_F(CipherTest, PositionsAreSixteenBit) {
  EXPECT_EQ(error_number([&] { call(decrypt_, u"fEncryptString", std::u16string(32768, u'a')); }), 6);
  EXPECT_EQ(error_number([&] { call(decrypt_, u"fDecryptString", std::u16string(32768, u'\u00E0')); }), 6);
  EXPECT_EQ(call(decrypt_, u"fEncryptString", std::u16string(32767, u'a')).as_string().size(), 32767u);
}

TEST(CipherKeySetting, MissingOrEmptyKeyFailsClearly) {
  TempDir dir;
  for (std::optional<std::string> content : {std::optional<std::string>(), std::optional<std::string>(""),
                                             std::optional<std::string>("[brenmoor254]\nCipherKey=\n"),
                                             std::optional<std::string>("[other]\nCipherKey=abc\n")}) {
    ConfigFile config(dir, content);
    auto obj = create(u"brenmoor254.decrypt");
    try {
      call(obj, u"fEncryptString", u"text");
      ADD_FAILURE() << "no failure without a key";
    } catch (const automation::Error& e) {
      EXPECT_EQ(e.number(), 5);
      EXPECT_NE(e.description().find(u"CipherKey"), std::u16string::npos);
    }
    // Texts that need no key still answer.
    EXPECT_EQ(call(obj, u"fEncryptString", u"").type(), VarType::Empty);
    std::vector<Variant> args{u"srv", u"me", u"pw", u"db", false};
    EXPECT_EQ(call(create(u"brenmoor254.OleDB"), u"fAssembleString", args).as_string(),
              u"Driver=SQL Server;server=srv;uid=me;pwd=pw;database=db;");
    // An empty scrambled password needs no key character: it stays empty.
    std::vector<Variant> empty_pw{u"srv", u"me", u"", u"db", true};
    EXPECT_EQ(call(create(u"brenmoor254.OleDB"), u"fAssembleString", empty_pw).as_string(),
              u"Driver=SQL Server;server=srv;uid=me;pwd=;database=db;");
    EXPECT_EQ(empty_pw[2].as_string(), u"");
    // A password that does need the key fails as the ciphers do.
    EXPECT_EQ(error_number([&] { call(create(u"brenmoor254.OleDB"), u"fAssembleString", u"s", u"u", u"x", u"d", true); }),
              5);
  }
}

TEST(CipherKeySetting, KeyNameIgnoresCase) {
  TempDir dir;
  ConfigFile config(dir, std::string("[BRENMOOR254]\r\ncipherkey = k\r\n"));
  EXPECT_EQ(call(create(u"brenmoor254.decrypt"), u"fEncryptString", u"\x01").as_string(), u"l");
}

TEST_F(CipherTest, AssembleStringPlain) {
  std::vector<Variant> args{u"dbserver", u"webuser", u"s3cret", u"members", false};
  EXPECT_EQ(call(oledb_, u"fAssembleString", args).as_string(),
            u"Driver=SQL Server;server=dbserver;uid=webuser;pwd=s3cret;database=members;");
  EXPECT_EQ(args[2].as_string(), u"s3cret");
}

TEST_F(CipherTest, AssembleStringUnscramblesAndWritesBack) {
  Variant scrambled = call(decrypt_, u"fEncryptString", u"s3cret");
  std::vector<Variant> args{u"dbserver", u"webuser", scrambled, u"members", true};
  EXPECT_EQ(call(oledb_, u"fAssembleString", args).as_string(),
            u"Driver=SQL Server;server=dbserver;uid=webuser;pwd=s3cret;database=members;");
  EXPECT_EQ(args[2].as_string(), u"s3cret");

  std::vector<Variant> empty{u"s", u"u", u"", u"d", true};
  EXPECT_EQ(call(oledb_, u"fAssembleString", empty).as_string(), u"Driver=SQL Server;server=s;uid=u;pwd=;database=d;");
}

TEST_F(CipherTest, AssembleStringPasswordLongerThanKeyFails) {
  std::u16string longer(kKey.size() + 1, u'\u00F0');
  std::vector<Variant> args{u"s", u"u", longer, u"d", true};
  EXPECT_EQ(error_number([&] { call(oledb_, u"fAssembleString", args); }), 5);
  std::u16string exact(kKey.size(), u'\u00F0');
  std::vector<Variant> ok{u"s", u"u", exact, u"d", true};
  EXPECT_EQ(error_number([&] { call(oledb_, u"fAssembleString", ok); }), 0);
}

TEST_F(CipherTest, AssembleStringBracesValuesThatCouldAddItems) {
  struct Case {
    std::u16string value, written;
  };
  const std::vector<Case> cases = {
      {u"plain", u"plain"},
      {u"x;database=master", u"{x;database=master}"},
      {u"a}b", u"{a}}b}"},
      {u"{odd", u"{{odd}"},
      {u" lead", u"{ lead}"},
      {u"trail ", u"{trail }"},
      {u"\tpw\t", u"{\tpw\t}"},
      {u"in side", u"in side"},
      {u"in\tside", u"in\tside"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    std::vector<Variant> args{c.value, u"u", c.value, c.value, false};
    const std::u16string made = call(oledb_, u"fAssembleString", args).as_string();
    EXPECT_EQ(made, u"Driver=SQL Server;server=" + c.written + u";uid=u;pwd=" + c.written + u";database=" + c.written + u";")
        << u8(c.value);
    EXPECT_EQ(args[2].as_string(), c.value);
    // A client reads each value back as given.
    const auto read = db::ConnectionString::parse(made);
    for (const char16_t* key : {u"server", u"pwd", u"database"}) EXPECT_EQ(read.get(key), c.value) << u8(c.value);
  }
}

TEST_F(CipherTest, GetKeyModLengthensTheKey) {
  std::vector<Variant> args{int16_t{5}, u"AB"};
  EXPECT_EQ(call(encoder_, u"fGetKeyMod", args).as_string(), u"65");
  EXPECT_EQ(args[1].as_string(), u"ABABABAB");
  std::vector<Variant> second{int16_t{2}, u"AB"};
  EXPECT_EQ(call(encoder_, u"fGetKeyMod", second).as_string(), u"66");
  EXPECT_EQ(second[1].as_string(), u"AB");
  for (int16_t bad : {int16_t{0}, int16_t{-3}}) EXPECT_EQ(error_number([&] { call(encoder_, u"fGetKeyMod", bad, u"AB"); }), 5);
  // An empty key cannot be lengthened: a clear failure instead of an endless loop.
  EXPECT_EQ(error_number([&] { call(encoder_, u"fGetKeyMod", int16_t{1}, u""); }), 5);
}

TEST_F(CipherTest, MakeHexAndMakeStr) {
  struct Case {
    std::u16string str, key, hex;
  };
  const std::vector<Case> cases = {
      {u"A", u"A", u"82"},        // 65 + 65 = 130
      {u"Hi", u"k", u"B3D4"},     // 72 + 107, 105 + 107
      {u"\x05", u"\x05", u"A"},   // a sum of 10 gives one digit
      {u"\u00FF", u"\x02", u"101"},  // above 255: three digits
      {u"", u"key", u""},
  };
  for (const auto& c : cases) {
    std::vector<Variant> args{c.str, c.key};
    EXPECT_EQ(call(encoder_, u"fMakeHex", args).as_string(), c.hex) << u8(c.str);
  }
  std::vector<Variant> args{u"Hi", u"k"};
  call(encoder_, u"fMakeHex", args);
  EXPECT_EQ(args[1].as_string(), u"kk");  // the caller's key is lengthened

  EXPECT_EQ(call(encoder_, u"fMakeHex", u"anything", u"").as_string(), u"");
  EXPECT_EQ(call(encoder_, u"fMakeStr", u"B3D4", u"k").as_string(), u"Hi");
  EXPECT_EQ(call(encoder_, u"fMakeStr", u"b3d4", u"k").as_string(), u"Hi");
  EXPECT_EQ(call(encoder_, u"fMakeStr", u"ZZ", u"").as_string(), u"");
  // An odd length reads its last character as one digit.
  EXPECT_EQ(call(encoder_, u"fMakeStr", u"4A7", u"\x01").as_string(), u"I\x06");
  EXPECT_EQ(error_number([&] { call(encoder_, u"fMakeStr", u"ZZ", u"k"); }), 13);
  EXPECT_EQ(error_number([&] { call(encoder_, u"fMakeStr", u"4 ", u"k"); }), 13);
  EXPECT_EQ(error_number([&] { call(encoder_, u"fMakeStr", u"01", u"A"); }), 5);
}

TEST_F(CipherTest, SplitAndZip) {
  struct Case {
    std::u16string plain, split;
  };
  const std::vector<Case> cases = {
      {u"", u""}, {u"a", u"a"}, {u"ab", u"ab"}, {u"abc", u"acb"}, {u"abcdef", u"acebdf"}, {u"abcdefg", u"acegbdf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(encoder_, u"fSplitInfo", c.plain).as_string(), c.split) << u8(c.plain);
    EXPECT_EQ(call(encoder_, u"fZipInfo", c.split).as_string(), c.plain) << u8(c.split);
  }
  EXPECT_EQ(error_number([&] { call(encoder_, u"fSplitInfo", std::u16string(32768, u'a')); }), 6);
  EXPECT_EQ(error_number([&] { call(encoder_, u"fZipInfo", std::u16string(32768, u'a')); }), 6);
}

TEST_F(CipherTest, EncryptDecryptRoundTrips) {
  struct Case {
    std::u16string text, key;
  };
  const std::vector<Case> cases = {
      {u"Hello World", u"key"}, {u"membership 2026!", u"Z"}, {u"~~~", u"~"}, {u" ", u" "}, {u"x", u"a long key text"}, {u"", u"k"},
  };
  for (const auto& c : cases) {
    std::u16string enc = call(encoder_, u"fEncrypt", c.text, c.key).as_string();
    EXPECT_EQ(enc.size(), 2 * c.text.size());
    EXPECT_EQ(enc.find_first_not_of(u"0123456789ABCDEF"), std::u16string::npos) << u8(enc);
    Variant dec = call(encoder_, u"fDecrypt", enc, c.key);
    ASSERT_EQ(dec.type(), VarType::String);
    EXPECT_EQ(dec.as_string(), c.text) << u8(c.text);
  }
  EXPECT_EQ(call(encoder_, u"fEncrypt", u"Hi", u"k").as_string(), u"BD34");
  // The hexadecimal text is twice as long: 16,384 characters overflow the split.
  EXPECT_EQ(error_number([&] { call(encoder_, u"fEncrypt", std::u16string(16384, u'a'), u"k"); }), 6);
}

}  // namespace
}  // namespace brenmoor254::testing
