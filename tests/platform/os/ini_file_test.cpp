// The INI document and the private-profile functions over files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/ini_file.h"
#include "support/fixtures.h"

namespace brenmoor254::testing {
namespace {

using os::IniDocument;

TEST(IniDocument, LineEndsOfEveryKind) {
  IniDocument doc = IniDocument::parse(u"[a]\rk=1\r\nm=2\nn=3");
  EXPECT_EQ(doc.lines().size(), 4u);
  EXPECT_EQ(doc.get(u"a", u"k"), u"1");
  EXPECT_EQ(doc.get(u"a", u"n"), u"3");
  EXPECT_EQ(doc.text(), u"[a]\r\nk=1\r\nm=2\r\nn=3\r\n");
  EXPECT_EQ(IniDocument::parse(u"").text(), u"");
}

TEST(IniDocument, ValuesAsRead) {
  IniDocument doc = IniDocument::parse(
      u"[s]\nq=\"quoted value\"\nsq='x'\nhalf=\"open\nin=a\"b\"\nempty=\neq=a=b\n\tk tab \t=\t v \t\n;k2=comment\n");
  EXPECT_EQ(doc.get(u"s", u"q"), u"quoted value");
  EXPECT_EQ(doc.get(u"s", u"sq"), u"x");
  EXPECT_EQ(doc.get(u"s", u"half"), u"\"open");
  EXPECT_EQ(doc.get(u"s", u"in"), u"a\"b\"");
  EXPECT_EQ(doc.get(u"s", u"empty"), u"");
  EXPECT_EQ(doc.get(u"s", u"eq"), u"a=b");
  EXPECT_EQ(doc.get(u"s", u"k tab"), u"v");
  EXPECT_FALSE(doc.get(u"s", u";k2"));
  EXPECT_FALSE(doc.get(u"s", u"missing"));
  EXPECT_FALSE(doc.get(u"t", u"q"));
}

TEST(IniDocument, Writes) {
  struct Case {
    std::u16string before;
    std::u16string section;
    std::optional<std::u16string> key, value;
    std::u16string after;
    bool changed;
  };
  using O = std::optional<std::u16string>;
  const std::vector<Case> cases = {
      {u"", u"S", O(u"k"), O(u"v"), u"[S]\r\nk=v\r\n", true},
      {u"[S]\nk=v\n", u"s", O(u"K"), O(u"v"), u"[S]\r\nk=v\r\n", false},
      {u"[S]\n  k = old\n", u"S", O(u"K"), O(u"new"), u"[S]\r\nk=new\r\n", true},
      {u"[S]\na=1\n; end of S\n\n[T]\n", u"S", O(u"b"), O(u"2"), u"[S]\r\na=1\r\nb=2\r\n; end of S\r\n\r\n[T]\r\n", true},
      {u"[S]\n", u"S", O(u"b"), O(u"2"), u"[S]\r\nb=2\r\n", true},
      {u"x=1", u"New", O(u"k"), O(u""), u"x=1\r\n\r\n[New]\r\nk=\r\n", true},
      {u"[S]\nk=1\n[S]\nk=2\n", u"S", O(u"k"), std::nullopt, u"[S]\r\n[S]\r\n", true},
      {u"[S]\nk=1\n[T]\nk=2\n[s]\nj=3\n", u"S", std::nullopt, std::nullopt, u"[T]\r\nk=2\r\n", true},
      {u"[T]\n", u"S", std::nullopt, std::nullopt, u"[T]\r\n", false},
      {u"[T]\n", u"S", O(u"k"), std::nullopt, u"[T]\r\n", false},
      {u"[T]\n", u"", O(u"k"), O(u"v"), u"[T]\r\n", false},
      {u"[T]\n", u"T", O(u""), O(u"v"), u"[T]\r\n", false},
      {u"[T]\n", u"T", O(u";k"), O(u"v"), u"[T]\r\n", false},
      {u"[T]\n", u"T", O(u"k"), O(u"one\ntwo"), u"[T]\r\nk=one\r\n", true},
  };
  for (const auto& c : cases) {
    IniDocument doc = IniDocument::parse(c.before);
    std::optional<std::u16string_view> key, value;
    if (c.key) key = *c.key;
    if (c.value) value = *c.value;
    EXPECT_EQ(doc.write(c.section, key, value), c.changed) << u8(c.before);
    EXPECT_EQ(doc.text(), c.after) << u8(c.before);
  }
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PrivateProfile, WriteReplacesTheFileWholeAndKeepsItsMode) {
  TempDir dir;
  const std::string file = dir.file("prefs.ini");
  std::ofstream(file) << "[S]\nk=1\n";
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  os::profile_write(u"S", u"k", u"2", text::from_utf8(file));
  EXPECT_EQ(read_bytes(file), "[S]\r\nk=2\r\n");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // No temporary file left beside it; the lock file of the writers stays.
  EXPECT_EQ(names, (std::vector<std::string>{"prefs.ini", "prefs.ini.lock"}));
}

TEST(PrivateProfile, WriteThroughASymbolicLinkKeepsTheLink) {
  TempDir dir;
  const std::string real = dir.file("real.ini"), link = dir.file("link.ini");
  std::ofstream(real) << "[S]\nk=1\n";
  std::filesystem::create_symlink(real, link);
  os::profile_write(u"S", u"k", u"2", text::from_utf8(link));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_bytes(real), "[S]\r\nk=2\r\n");
}

TEST(PrivateProfile, ReadsWindows1252AndCutsLongValues) {
  TempDir dir;
  const std::string file = dir.file("prefs.ini");
  std::ofstream(file, std::ios::binary) << "[\xC9t\xE9]\nk=\x80\x9C\nlong=" << std::string(2100, 'y') << "\n";
  EXPECT_EQ(os::profile_get(u"\u00C9T\u00C9", u"k", u"", text::from_utf8(file)), u"\u20AC\u0153");
  EXPECT_EQ(os::profile_get(u"\u00E9t\u00E9", u"long", u"", text::from_utf8(file)).size(), os::kProfileValueMax);
  EXPECT_EQ(os::profile_get(u"x", u"k", std::u16string(3000, u'd'), text::from_utf8(file)).size(), os::kProfileValueMax);
}

}  // namespace
}  // namespace brenmoor254::testing
