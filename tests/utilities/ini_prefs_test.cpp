// InIPrefs through the dispatch interface, over real files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/config_file.h"
#include "support/fixtures.h"
#include "support/process.h"
#include "utilities/ini_prefs.h"

namespace brenmoor254::testing {
namespace {

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The names in a folder (a write leaves the file and its lock file, no temporary file).
std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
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

TEST_F(IniPrefsTest, SavesFromSeveralProcessesAreAllKept) {
  // Four processes save 250 items each, in sections of their own, into one file at the same time.
  constexpr int kProcesses = 4, kItems = 250;
  std::vector<std::unique_ptr<ChildProcess>> processes;
  for (int p = 0; p < kProcesses; ++p) {
    std::string script = "[{\"create\": \"brenmoor254.InIPrefs\", \"as\": \"p\"}";
    for (int i = 0; i < kItems; ++i)
      script += ", {\"call\": \"p\", \"member\": \"ProfileSaveItem\", \"args\": [\"proc" + std::to_string(p) +
                "\", \"key" + std::to_string(i) + "\", \"v" + std::to_string(i) + "\", \"./shared.ini\"]}";
    script += "]";
    const std::string name = "w" + std::to_string(p);
    write_file(name + ".json", script);
    processes.push_back(
        std::make_unique<ChildProcess>(command_run(dir_.file(name + ".json"), dir_.path().string(), dir_.file(name + ".out"))));
  }
  for (auto& p : processes) EXPECT_EQ(p->wait(), 0);
  int kept = 0;
  for (int p = 0; p < kProcesses; ++p)
    for (int i = 0; i < kItems; ++i)
      kept += get(text::from_utf8("proc" + std::to_string(p)), text::from_utf8("key" + std::to_string(i)), u"lost",
                  path("shared.ini")) == text::from_utf8("v" + std::to_string(i));
  EXPECT_EQ(kept, kProcesses * kItems);
}

TEST_F(IniPrefsTest, ReadOnlyFileIsNotReplaced) {
  write_file("locked.ini", "[S]\nk=1\n");
  ASSERT_EQ(chmod(dir_.file("locked.ini").c_str(), 0444), 0);
  EXPECT_EQ(error_number([&] { save(u"S", u"k", u"2", path("locked.ini")); }), 0);
  EXPECT_EQ(error_number([&] { call(obj_, u"ProfileDeleteSection", u"S", path("locked.ini")); }), 0);
  EXPECT_EQ(read_bytes(dir_.file("locked.ini")), "[S]\nk=1\n");
  struct stat st {};
  ASSERT_EQ(stat(dir_.file("locked.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(get(u"S", u"k", u"", path("locked.ini")), u"1");
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"brenmoor254.conf", "locked.ini", "locked.ini.lock"}));
}

TEST_F(IniPrefsTest, ReplacedFileKeepsModeAndOwner) {
  write_file("kept.ini", "[S]\nk=1\n");
  const std::string file = dir_.file("kept.ini");
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  // Another owner where this process may give one (as root); else its own.
  const bool root = geteuid() == 0;
  const uid_t uid = root ? 4321 : geteuid();
  const gid_t gid = root ? 8765 : getegid();
  ASSERT_EQ(chown(file.c_str(), uid, gid), 0);
  save(u"S", u"k", u"2", path("kept.ini"));
  EXPECT_EQ(get(u"S", u"k", u"", path("kept.ini")), u"2");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, uid);
  EXPECT_EQ(st.st_gid, gid);
  if (!root) GTEST_SKIP() << "the owner was this process's own (another owner needs root)";
}

TEST_F(IniPrefsTest, FullDiskLeavesTheOldFileWholeAndNoTemporaryFile) {
  const std::string disk = dir_.file("disk");
  std::filesystem::create_directory(disk);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "no small tmpfs can be mounted here (" << std::strerror(errno) << ")";
  struct Unmount {
    std::string at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  const std::string old = "[S]\r\nk=" + std::string(8000, 'a') + "\r\n";
  std::ofstream(disk + "/full.ini", std::ios::binary) << old;
  save(u"S", u"warm", u"up", text::from_utf8(disk + "/full.ini"));  // the lock file exists from here on
  const std::string before = read_bytes(disk + "/full.ini");
  {  // fill what is left
    std::ofstream filler(disk + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }
  save(u"S", u"more", std::u16string(1000, u'b'), text::from_utf8(disk + "/full.ini"));
  EXPECT_EQ(read_bytes(disk + "/full.ini"), before);
  EXPECT_EQ(names_in(disk), (std::vector<std::string>{"filler", "full.ini", "full.ini.lock"}));
}

TEST_F(IniPrefsTest, OddContentReadsAsDocumented) {
  // A binary file: its bytes are Windows-1252 text split at CR and LF, so an item on a line of its
  // own still reads; a save keeps the other bytes (line ends written as CR LF).
  std::string binary;
  for (int i = 0; i < 256; ++i)
    if (i != '\r' && i != '\n') binary.push_back(static_cast<char>(i));
  write_file("binary.ini", binary + "\n[S]\nk=v\n" + binary);
  EXPECT_EQ(get(u"S", u"k", u"d", path("binary.ini")), u"v");
  EXPECT_EQ(get(u"S", std::u16string(1, u'\0'), u"d", path("binary.ini")), u"d");
  save(u"S", u"k", u"w", path("binary.ini"));
  EXPECT_EQ(read_bytes(dir_.file("binary.ini")), binary + "\r\n[S]\r\nk=w\r\n" + binary + "\r\n");

  // A line of 1 MB: its value reads back cut at 2,047 characters; the items after it still read.
  write_file("long.ini", "[S]\nbig=" + std::string(1 << 20, 'x') + "\nafter=1\n");
  EXPECT_EQ(get(u"S", u"big", u"", path("long.ini")), std::u16string(2047, u'x'));
  EXPECT_EQ(get(u"S", u"after", u"", path("long.ini")), u"1");
  save(u"S", u"new", u"2", path("long.ini"));
  EXPECT_EQ(read_bytes(dir_.file("long.ini")), "[S]\r\nbig=" + std::string(1 << 20, 'x') + "\r\nafter=1\r\nnew=2\r\n");

  // No final line break: the last item reads, and a new item starts a line of its own.
  write_file("open.ini", "[S]\r\nlast=end");
  EXPECT_EQ(get(u"S", u"last", u"", path("open.ini")), u"end");
  save(u"T", u"k", u"v", path("open.ini"));
  EXPECT_EQ(read_bytes(dir_.file("open.ini")), "[S]\r\nlast=end\r\n\r\n[T]\r\nk=v\r\n");

  // Reading changes no file.
  const std::string kept = read_bytes(dir_.file("binary.ini"));
  get(u"S", u"k", u"", path("binary.ini"));
  EXPECT_EQ(read_bytes(dir_.file("binary.ini")), kept);
}

}  // namespace
}  // namespace brenmoor254::testing
