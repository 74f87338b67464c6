// The registration store: .reg files and the derived class identifiers.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "platform/os/registration_store.h"
#include "support/fixtures.h"
#include "support/version_files.h"

namespace brenmoor254::testing {
namespace {

using os::RegistrationStore;

TEST(RegistrationStore, StringValuesAndEscapes) {
  auto store = RegistrationStore::parse(
      u"Windows Registry Editor Version 5.00\r\n\r\n"
      u"; a comment\r\n"
      u"[HKEY_CLASSES_ROOT\\A.B\\CLSID]\r\n@=\"{X}\"\r\n"
      u"[HKEY_CLASSES_ROOT\\CLSID\\{X}\\InprocServer32]\r\n"
      u"\"ThreadingModel\"=\"Both\"\r\n@ = \"C:\\\\Dir\\\\a \\\"b\\\".dll\"\r\n"
      u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\C.D\\CLSID]\r\n@=\"{Y}\"\r\n"
      u"[HKEY_CURRENT_USER\\Software\\E.F\\CLSID]\r\n@=\"{Z}\"\r\n");
  EXPECT_EQ(store.default_value(u"A.B\\CLSID"), u"{X}");
  EXPECT_EQ(store.default_value(u"a.b\\clsid"), u"{X}");
  EXPECT_EQ(store.default_value(u"CLSID\\{x}\\InprocServer32"), u"C:\\Dir\\a \"b\".dll");
  EXPECT_EQ(store.default_value(u"C.D\\CLSID"), u"{Y}");
  EXPECT_FALSE(store.default_value(u"Software\\E.F\\CLSID"));
  EXPECT_FALSE(store.default_value(u"E.F\\CLSID"));
}

TEST(RegistrationStore, ExpandStringsInBothFormats) {
  // "%SystemRoot%\a.exe" as UTF-16LE bytes, split over continuation lines as regedit writes it.
  auto v5 = RegistrationStore::parse(
      u"Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\CLSID\\{X}\\LocalServer32]\n"
      u"@=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,00,25,\\\n"
      u"  00,5c,00,61,00,2e,00,65,00,78,00,65,00,00,00\n");
  EXPECT_EQ(v5.default_value(u"CLSID\\{X}\\LocalServer32"), u"%SystemRoot%\\a.exe");
  auto v4 = RegistrationStore::parse(u"REGEDIT4\n[HKEY_CLASSES_ROOT\\K]\n@=hex(2):25,54,25,e9,00\n");
  EXPECT_EQ(v4.default_value(u"K"), u"%T%\u00E9");
  auto bad = RegistrationStore::parse(u"REGEDIT4\n[HKEY_CLASSES_ROOT\\K]\n@=hex(2):25,zz\n");
  EXPECT_FALSE(bad.default_value(u"K"));
}

TEST(RegistrationStore, LoadsUtf16AndAnsiFiles) {
  TempDir dir;
  const std::u16string text = u"Windows Registry Editor Version 5.00\r\n[HKEY_CLASSES_ROOT\\K\u00E9]\r\n@=\"\u20AC\"\r\n";
  std::string utf16 = "\xFF\xFE";
  for (char16_t c : text) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  write_bytes(dir.file("u16.reg"), utf16);
  EXPECT_EQ(RegistrationStore::load(text::from_utf8(dir.file("u16.reg"))).default_value(u"K\u00E9"), u"\u20AC");
  write_bytes(dir.file("ansi.reg"), "REGEDIT4\r\n[HKEY_CLASSES_ROOT\\K\xE9]\r\n@=\"\x80\"\r\n");
  EXPECT_EQ(RegistrationStore::load(text::from_utf8(dir.file("ansi.reg"))).default_value(u"K\u00E9"), u"\u20AC");
  write_bytes(dir.file("utf8.reg"), "\xEF\xBB\xBFREGEDIT4\r\n[HKEY_CLASSES_ROOT\\K\xC3\xA9]\r\n@=\"\xE2\x82\xAC\"\r\n");
  EXPECT_EQ(RegistrationStore::load(text::from_utf8(dir.file("utf8.reg"))).default_value(u"K\u00E9"), u"\u20AC");
  EXPECT_FALSE(RegistrationStore::load(text::from_utf8(dir.file("missing.reg"))).default_value(u"K\u00E9"));
  EXPECT_FALSE(RegistrationStore::load(text::from_utf8(dir.path().string())).default_value(u"K"));
}

TEST(RegistrationStore, ReadLikeTheRegistryFunctions) {
  RegistrationStore store;
  store.set_default_value(u"K", u"\u20AC and \u03A9");
  EXPECT_EQ(os::read_default_value(store, u"k"), u"\u20AC and ?");
  store.set_default_value(u"Long", std::u16string(1023, u'x'));
  EXPECT_EQ(os::read_default_value(store, u"Long").size(), 1023u);
  store.set_default_value(u"Long", std::u16string(1024, u'x'));
  EXPECT_EQ(os::read_default_value(store, u"Long"), u"");
  EXPECT_EQ(os::read_default_value(store, u"Missing"), u"");
}

TEST(RegistrationStore, OwnClassesReplaceFileEntries) {
  auto store = RegistrationStore::parse(
      u"REGEDIT4\n[HKEY_CLASSES_ROOT\\My.Class\\CLSID]\n@=\"{OLD}\"\n"
      u"[HKEY_CLASSES_ROOT\\CLSID\\{NEW}\\LocalServer32]\n@=\"/elsewhere\"\n");
  store.add_class(u"My.Class", u"{NEW}", u"/lib/mine.so");
  EXPECT_EQ(store.default_value(u"My.Class\\CLSID"), u"{NEW}");
  EXPECT_EQ(store.default_value(u"CLSID\\{NEW}\\InprocServer32"), u"/lib/mine.so");
  EXPECT_FALSE(store.default_value(u"CLSID\\{NEW}\\LocalServer32"));
}

TEST(RegistrationStore, StableClassIds) {
  const std::u16string id = os::stable_class_id(u"brenmoor254.dllInfo");
  EXPECT_TRUE(std::regex_match(u8(id), std::regex("\\{[0-9A-F]{8}-[0-9A-F]{4}-5[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}")))
      << u8(id);
  EXPECT_EQ(os::stable_class_id(u"BRENMOOR254.DLLINFO"), id);
  std::set<std::u16string> ids;
  for (auto p : {u"brenmoor254.address", u"brenmoor254.Report", u"brenmoor254.cMD5", u"brenmoor254.dllInfo",
                 u"brenmoor254.Codes", u"brenmoor254.RegEx"})
    ids.insert(os::stable_class_id(p));
  EXPECT_EQ(ids.size(), 6u);
}

TEST(RegistrationStore, LoadedLibraryPath) {
  const std::u16string path = os::loaded_library_path();
  EXPECT_EQ(path.front(), u'/');
  EXPECT_NE(path.find(u"libbrenmoor254.so"), std::u16string::npos) << u8(path);
}

}  // namespace
}  // namespace brenmoor254::testing
