// The files WordDoc reads and writes: a save replaces a document only when it may be written and
// keeps its mode and owner, a full disk leaves the old document whole, and a damaged template
// gives its error without touching any file.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/os/event_log.h"
#include "platform/word/package.h"
#include "support/docx_reader.h"
#include "support/fixtures.h"

namespace brenmoor254::testing {
namespace {

namespace fs = std::filesystem;

const std::string kTemplate = BRENMOOR254_BINARY_DIR "/templates/cpd-statement.dotx";

std::string read_file(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

struct stat stat_of(const std::string& p) {
  struct stat st {};
  EXPECT_EQ(0, ::stat(p.c_str(), &st)) << p;
  return st;
}

class DocumentFilesTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    previous_sink_ = os::EventLog::replace_sink([this](const os::EventLog::Entry& e) { logged_.push_back(e); });
  }
  void TearDown() override {
    os::EventLog::replace_sink(previous_sink_);
    DatabaseTest::TearDown();
  }
  // A document from the CPD template with one bookmark filled, saved to target.
  bool save_to(const std::string& target, const std::u16string& name = u"Ann Smith",
               const std::string& tpl = kTemplate) {
    ObjectRef w = create(u"brenmoor254.WordDoc");
    call(w, u"SetOptions", Variant(text::from_utf8(tpl)));
    call(w, u"AddBookmarkField", Variant(u"MemberName"), Variant(name));
    return call(w, u"ClearOptions", Variant(text::from_utf8(target)), Variant(uint8_t(0))).as_bool();
  }
  std::u16string last_title() const { return logged_.empty() ? u"" : logged_.back().title; }

  os::EventLog::Sink previous_sink_;
  std::vector<os::EventLog::Entry> logged_;
};

TEST_F(DocumentFilesTest, AReadOnlyDocumentIsNotReplaced) {
  // The read-only attribute holds for every account, the superuser's too.
  for (mode_t mode : {0444, 0400, 0555}) {
    std::string target = dir_.file("old-" + std::to_string(mode) + ".docx");
    write_file(target, "the old document");
    ASSERT_EQ(0, ::chmod(target.c_str(), mode));
    std::set<std::string> before = names_in(dir_.path());
    EXPECT_FALSE(save_to(target)) << mode;
    EXPECT_EQ(u"Word Error: 75", last_title()) << mode;
    EXPECT_EQ("the old document", read_file(target)) << mode;
    EXPECT_EQ(mode, stat_of(target).st_mode & 07777) << mode;
    EXPECT_EQ(before, names_in(dir_.path())) << mode;  // no temporary file left
  }
}

TEST_F(DocumentFilesTest, AReplacedDocumentKeepsItsModeAndOwner) {
  const bool superuser = ::geteuid() == 0;
  for (mode_t mode : {0600, 0640, 0664, 0604, 0666}) {
    std::string target = dir_.file("kept-" + std::to_string(mode) + ".docx");
    write_file(target, "the old document");
    ASSERT_EQ(0, ::chmod(target.c_str(), mode));
    // Another account's file (nobody's ids), where this process may give it back: as the
    // superuser; otherwise the file stays this account's and only the mode is at stake.
    if (superuser) {
      ASSERT_EQ(0, ::chown(target.c_str(), 65534, 65534));
    }
    struct stat was = stat_of(target);
    EXPECT_TRUE(save_to(target)) << mode << " " << u8(last_title());
    struct stat is = stat_of(target);
    EXPECT_EQ(mode, is.st_mode & 07777) << mode;
    EXPECT_EQ(was.st_uid, is.st_uid) << mode;
    EXPECT_EQ(was.st_gid, is.st_gid) << mode;
    EXPECT_EQ("Ann Smith", DocxReader(target).bookmark_text("MemberName")) << mode;
  }
  // A new document is readable by all and written by its owner, as before.
  std::string fresh = dir_.file("fresh.docx");
  EXPECT_TRUE(save_to(fresh));
  EXPECT_EQ(0644u, stat_of(fresh).st_mode & 07777);
}

TEST_F(DocumentFilesTest, ADocumentWhoseOwnerCannotBeKeptIsNotReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to act as another account";
  // The superuser's document, writable by all, in a folder all may write; another account saves.
  fs::path shared = dir_.path() / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(0, ::chmod(shared.c_str(), 0777));
  std::string tpl = (shared / "template.dotx").string(), target = (shared / "root.docx").string();
  fs::copy_file(kTemplate, tpl);
  ASSERT_EQ(0, ::chmod(tpl.c_str(), 0644));
  write_file(target, "the old document");
  ASSERT_EQ(0, ::chmod(target.c_str(), 0666));
  std::set<std::string> before = names_in(shared);
  pid_t child = ::fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    bool ok = ::setgid(65534) == 0 && ::setuid(65534) == 0;
    bool saved = false;
    try {
      saved = ok && save_to(target, u"Ann Smith", tpl);
    } catch (...) {
      ::_exit(4);
    }
    ::_exit(!ok ? 3 : saved ? 2 : last_title() == u"Word Error: 70" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status))
      << "1: another error was logged, 2: the save replaced it, 3: no other account, 4: the calls failed";
  EXPECT_EQ("the old document", read_file(target));
  EXPECT_EQ(0u, stat_of(target).st_uid);
  EXPECT_EQ(before, names_in(shared));
}

TEST_F(DocumentFilesTest, AFullDiskLeavesTheOldDocumentWholeAndNoTemporaryFile) {
  fs::path disk = dir_.path() / "disk";
  fs::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk.string()};

  std::string target = (disk / "statement.docx").string();
  ASSERT_TRUE(save_to(target, u"First"));
  std::string old = read_file(target);
  // Fill the disk to its last byte.
  {
    std::ofstream filler(disk / "filler", std::ios::binary);
    std::string block(4096, 'x');
    while (filler.write(block.data(), block.size())) filler.flush();
  }
  std::set<std::string> before = names_in(disk);
  EXPECT_FALSE(save_to(target, u"Second"));
  EXPECT_EQ(u"Word Error: 75", last_title());
  EXPECT_EQ(old, read_file(target));
  EXPECT_EQ("First", DocxReader(target).bookmark_text("MemberName"));
  EXPECT_EQ(before, names_in(disk));
}

TEST_F(DocumentFilesTest, DamagedTemplatesGiveTheirErrorAndTouchNoFile) {
  word::Package good = word::Package::read(kTemplate);
  std::string bytes = read_file(kTemplate);
  word::Package without_main = good;
  {
    // Rebuilt without its main part: the relationships still name word/document.xml.
    word::Package p;
    for (const std::string& n : good.names())
      if (n != "word/document.xml") p.set(n, good.part(n));
    without_main = p;
  }
  word::Package malformed = good;
  std::string main = good.part("word/document.xml");
  malformed.set("word/document.xml", main.substr(0, main.size() / 2));
  without_main.write(dir_.file("no-main.dotx"));
  malformed.write(dir_.file("malformed.dotx"));
  write_file(dir_.file("truncated.dotx"), bytes.substr(0, bytes.size() / 3));
  write_file(dir_.file("text.dotx"), "not a zip at all\n");
  write_file(dir_.file("empty.dotx"), "");

  struct Case {
    const char* file;
    int32_t number;
  };
  const Case cases[] = {{"truncated.dotx", 5}, {"text.dotx", 5},      {"empty.dotx", 5},
                        {"no-main.dotx", 5},   {"malformed.dotx", 5}, {"absent.dotx", 53}};
  for (const Case& c : cases) {
    std::string tpl = dir_.file(c.file);
    std::string was = fs::exists(tpl) ? read_file(tpl) : "";
    std::set<std::string> before = names_in(dir_.path());
    ObjectRef w = create(u"brenmoor254.WordDoc");
    EXPECT_EQ(c.number, error_number([&] { call(w, u"SetOptions", Variant(text::from_utf8(tpl))); })) << c.file;
    put(w, u"DNSConnectionString", Variant(connection_string_));
    put(w, u"IndProgrammeRef", Variant(int32_t(1)));
    std::vector<Variant> args{Variant(text::from_utf8(tpl)), Variant(text::from_utf8(dir_.file("out.docx")))};
    EXPECT_FALSE(call(w, u"GenerateCPDDocument", args).as_bool()) << c.file;
    EXPECT_EQ(text::decimal(c.number), get(w, u"ErrNo").as_string()) << c.file;
    EXPECT_FALSE(get(w, u"ErrDesc").as_string().empty()) << c.file;
    EXPECT_EQ(before, names_in(dir_.path())) << c.file;  // nothing saved, nothing left behind
    if (fs::exists(tpl)) {
      EXPECT_EQ(was, read_file(tpl)) << c.file;
    }
  }
}

}  // namespace
}  // namespace brenmoor254::testing
