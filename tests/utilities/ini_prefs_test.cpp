// InIPrefs through the dispatch interface, over real files in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/config_file.h"
#include "support/fixtures.h"
#include "utilities/ini_prefs.h"

namespace brenmoor254::testing {
namespace {

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class IniPrefsTest : public ::testing::Test {
 protected:
  void save(const std::u16string& section, const std::u16string& key, const std::u16string& value,
            const std::u16string& file) {
    call(obj_, u"ProfileSaveItem", section, key, value, file);
  }
  std::u16string get(const std::u16string& section, const std::u16string& key, const std::u16string& dflt,
                     const std::u16string& file) {
    return call(obj_, u"ProfileGetItem", section, key, dflt, file).as_string();
  }
  void write_file(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_.file(name), std::ios::binary | std::ios::trunc) << bytes;
  }
  std::u16string path(const std::string& name) const { return text::from_utf8(dir_.file(name)); }

  TempDir dir_;
  ConfigFile config_{dir_, "[brenmoor254]\nIniFolder=" + dir_.path().string() + "\n"};
  ObjectRef obj_ = create(u"brenmoor254.InIPrefs");
};

TEST_F(IniPrefsTest, SaveGetDelete) {
  const std::u16string file = path("site.ini");
  EXPECT_EQ(get(u"Prefs", u"Colour", u"blue", file), u"blue");  // no file yet
  EXPECT_EQ(get(u"Prefs", u"Colour", u"", file), u"");
  save(u"Prefs", u"Colour", u"green", file);
  EXPECT_EQ(get(u"Prefs", u"Colour", u"blue", file), u"green");
  EXPECT_EQ(get(u"PREFS", u"colour", u"blue", file), u"green");  // names ignore case
  save(u"prefs", u"COLOUR", u"red", file);                       // the same key, rewritten
  save(u"Prefs", u"Size", u"", file);                            // an empty value is a value
  EXPECT_EQ(read_bytes(dir_.file("site.ini")), "[Prefs]\r\nColour=red\r\nSize=\r\n");
  EXPECT_EQ(get(u"Prefs", u"Size", u"none", file), u"");

  call(obj_, u"ProfileDeleteItem", u"Prefs", u"Colour", file);
  EXPECT_EQ(get(u"Prefs", u"Colour", u"blue", file), u"blue");
  EXPECT_EQ(get(u"Prefs", u"Size", u"none", file), u"");

  save(u"Other", u"k", u"v", file);
  call(obj_, u"ProfileDeleteSection", u"PREFS", file);
  EXPECT_EQ(get(u"Prefs", u"Size", u"none", file), u"none");
  EXPECT_EQ(get(u"Other", u"k", u"", file), u"v");
}

TEST_F(IniPrefsTest, NamesWithBlanksReadBackAsSaved) {
  const std::u16string file = path("blanks.ini");
  save(u" Prefs ", u"  Colour ", u"green", file);
  EXPECT_EQ(get(u" Prefs ", u"  Colour ", u"none", file), u"green");
  EXPECT_EQ(get(u"Prefs", u"Colour", u"none", file), u"green");
  call(obj_, u"ProfileDeleteItem", u" Prefs ", u" Colour", file);
  EXPECT_EQ(get(u" Prefs ", u"  Colour ", u"none", file), u"none");
}

TEST_F(IniPrefsTest, DeletingWhatIsMissingChangesNothing) {
  const std::string name = dir_.file("absent.ini");
  call(obj_, u"ProfileDeleteSection", u"Nothing", text::from_utf8(name));
  call(obj_, u"ProfileDeleteItem", u"Nothing", u"k", text::from_utf8(name));
  EXPECT_FALSE(std::filesystem::exists(name));

  write_file("kept.ini", "; comment\n[A]\nk=v");
  call(obj_, u"ProfileDeleteSection", u"B", path("kept.ini"));
  call(obj_, u"ProfileDeleteItem", u"A", u"missing", path("kept.ini"));
  EXPECT_EQ(read_bytes(dir_.file("kept.ini")), "; comment\n[A]\nk=v");
}

TEST_F(IniPrefsTest, BareNamesLiveInTheIniFolder) {
  save(u"S", u"k", u"v", u"bare.ini");
  EXPECT_TRUE(std::filesystem::exists(dir_.file("bare.ini")));
  EXPECT_EQ(get(u"S", u"k", u"", u"bare.ini"), u"v");
  EXPECT_EQ(get(u"S", u"k", u"", path("bare.ini")), u"v");
}

TEST_F(IniPrefsTest, BareNameWithoutIniFolderIsNoFile) {
  config_.write("[brenmoor254]\n");
  save(u"S", u"k", u"v", u"bare.ini");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("bare.ini")));
  EXPECT_EQ(get(u"S", u"k", u"dflt", u"bare.ini"), u"dflt");
}

TEST_F(IniPrefsTest, OddFiles) {
  // Text before any section, comments, lines without "=", a header without "]", duplicate
  // sections, blanks around names and values, quotes, CR LF and LF mixed, no final line end.
  write_file("odd.ini",
             "stray line\r\n; a comment\r\n[ A ]\r\n  k1 =  ' spaced '  \r\n[b]\nx=1\n[a]\nk2 = second\nnoequals\n"
             "=novalue\n[broken\nk3=3\nk1=shadowed");
  const std::u16string f = path("odd.ini");
  EXPECT_EQ(get(u"a", u"k1", u"", f), u" spaced ");
  EXPECT_EQ(get(u"A", u"k2", u"", f), u"second");
  EXPECT_EQ(get(u"a", u"k3", u"", f), u"3");
  EXPECT_EQ(get(u"b", u"x", u"", f), u"1");
  EXPECT_EQ(get(u"a", u"noequals", u"d", f), u"d");
  EXPECT_EQ(get(u"broken", u"k3", u"d", f), u"d");

  save(u"A", u"k4", u"4", f);
  call(obj_, u"ProfileDeleteSection", u"B", f);
  EXPECT_EQ(read_bytes(dir_.file("odd.ini")),
            "stray line\r\n; a comment\r\n[ A ]\r\n  k1 =  ' spaced '  \r\nk4=4\r\n[a]\r\nk2 = second\r\nnoequals\r\n"
            "=novalue\r\n[broken\r\nk3=3\r\nk1=shadowed\r\n");
  // Deleting a key removes it from every section of the name.
  call(obj_, u"ProfileDeleteItem", u"a", u"K1", f);
  EXPECT_EQ(get(u"a", u"k1", u"gone", f), u"gone");
}

TEST_F(IniPrefsTest, ValuesAreTrimmedAndCut) {
  write_file("long.ini", "[S]\nv=" + std::string(3000, 'x') + "\nt=\t  mid text \t\n");
  EXPECT_EQ(get(u"S", u"v", u"", path("long.ini")), std::u16string(2047, u'x'));
  EXPECT_EQ(get(u"S", u"t", u"", path("long.ini")), u"mid text");
  EXPECT_EQ(get(u"S", u"missing", u"default  ", path("long.ini")), u"default");
}

TEST_F(IniPrefsTest, FileIsWindows1252AndArgumentsComeBackConverted) {
  const std::u16string f = path("ansi.ini");
  std::vector<Variant> args{u"Caf\u00E9", u"Price", u"\u20AC5 \u03A9", f};
  call(obj_, u"ProfileSaveItem", args);
  EXPECT_EQ(read_bytes(dir_.file("ansi.ini")), "[Caf\xE9]\r\nPrice=\x80" "5 ?\r\n");
  EXPECT_EQ(args[2].as_string(), u"\u20AC5 ?");  // Omega is not in the code page
  std::vector<Variant> get_args{u"CAF\u00C9", u"price", u"\u03A9", f};
  EXPECT_EQ(call(obj_, u"ProfileGetItem", get_args).as_string(), u"\u20AC5 ?");
  EXPECT_EQ(get_args[2].as_string(), u"?");
}

TEST_F(IniPrefsTest, ValuesCannotAddLines) {
  const std::u16string f = path("inject.ini");
  save(u"S", u"k", u"first\r\n[T]\r\ny=1", f);
  EXPECT_EQ(get(u"S", u"k", u"", f), u"first");
  EXPECT_EQ(get(u"T", u"y", u"none", f), u"none");
  save(u"S", u"a=b", u"v", f);  // a key that could not be read back is not written
  save(u"S]x", u"k", u"v", f);
  EXPECT_EQ(read_bytes(dir_.file("inject.ini")), "[S]\r\nk=first\r\n");
}

TEST_F(IniPrefsTest, UnusableFilesAreNoFailure) {
  std::filesystem::create_directory(dir_.file("folder.ini"));
  EXPECT_EQ(error_number([&] { save(u"S", u"k", u"v", path("folder.ini")); }), 0);
  EXPECT_EQ(get(u"S", u"k", u"d", path("folder.ini")), u"d");
  EXPECT_EQ(error_number([&] { save(u"S", u"k", u"v", path("no/such/folder.ini")); }), 0);
  EXPECT_EQ(get(u"S", u"k", u"d", u""), u"d");
}

TEST_F(IniPrefsTest, WritesFromSeveralThreadsAllTakeEffect) {
  // Pages on several request threads save items of one file at the same time.
  const std::u16string f = path("shared.ini");
  constexpr int kThreads = 8, kItems = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&f, t] {
      auto obj = create(u"brenmoor254.InIPrefs");
      for (int i = 0; i < kItems; ++i)
        call(obj, u"ProfileSaveItem", u"S", u"k" + text::decimal(t * 100 + i), text::decimal(i), f);
    });
  for (auto& th : threads) th.join();
  std::vector<std::u16string> lost;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kItems; ++i) {
      const std::u16string key = u"k" + text::decimal(t * 100 + i);
      if (get(u"S", key, u"lost", f) != text::decimal(i)) lost.push_back(key);
    }
  EXPECT_TRUE(lost.empty()) << lost.size() << " of " << kThreads * kItems << " items lost, first " << u8(lost.front());
}

}  // namespace
}  // namespace brenmoor254::testing
