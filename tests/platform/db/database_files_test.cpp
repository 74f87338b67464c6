// What a page meets when its database file is missing, empty, damaged, read-only or locked, and
// readers (the sqlite3 shell, a page) that may read the file and its folder but not write them.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/db/client.h"
#include "support/fixtures.h"
#include "support/process.h"

namespace brenmoor254::testing {
namespace {

namespace errnum = automation::errnum;
namespace fs = std::filesystem;

std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The files SQLite may keep beside a database.
std::vector<std::string> files_beside(const std::string& path) {
  std::vector<std::string> out;
  for (const char* suffix : {"-wal", "-shm", "-journal"})
    if (fs::exists(path + suffix)) out.push_back(path + suffix);
  return out;
}

// The result of one call as text: its value, or "error NUMBER: DESCRIPTION".
struct Outcome {
  int32_t number = 0;
  std::string text;
};

class DatabaseFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_ON_POSTGRES("about the embedded database's files");
    reset_thread_context();
    path_ = dir_.file("site.db");
  }
  void TearDown() override {
    reset_thread_context();
    db::release_thread_pool();
  }

  std::u16string connection(const std::string& path) const { return u"Driver=SQLite;Database=" + text::from_utf8(path); }

  template <class F>
  static Outcome outcome(F&& f) {
    try {
      return Outcome{0, u8(automation::to_string(f()))};
    } catch (const automation::Error& e) {
      return Outcome{e.number(), u8(e.description())};
    }
  }
  // A page reading: the individual of the sample's first e-mail address.
  Outcome page_reads(const std::string& path) {
    return outcome([&] {
      ObjectRef mm = create(u"brenmoor254.MailMerge");
      call(mm, u"Connection", connection(path));
      return call(mm, u"GetIndividualRef", 1);
    });
  }
  // A page writing: the sample's first address link ended.
  Outcome page_writes(const std::string& path) {
    return outcome([&] {
      ObjectRef a = create(u"brenmoor254.address");
      call(a, u"Connection", connection(path));
      call(a, u"InvalidateLocation", 1);
      return Variant(u"done");
    });
  }

  TempDir dir_;
  std::string path_;
};

TEST_F(DatabaseFiles, AMissingFileFailsTheConnectionAndIsNotCreated) {
  const std::string typo = dir_.file("stie.db");
  for (const Outcome& o : {page_reads(typo), page_writes(typo)}) {
    EXPECT_EQ(o.number, errnum::DbConnection) << o.text;
    EXPECT_NE(o.text.find(typo), std::string::npos) << o.text;
  }
  EXPECT_FALSE(fs::exists(typo));
  EXPECT_TRUE(files_beside(typo).empty());
  // the folder of a new database is made by init-db only
  db::create_database(typo, false);
  EXPECT_EQ(page_reads(typo).text, "0");
}

TEST_F(DatabaseFiles, DamagedFilesFailWithTheConnectionErrorAndStayAsTheyWere) {
  db::create_database(path_, true);
  db::release_thread_pool();
  const std::string good = bytes_of(path_);
  ASSERT_GT(good.size(), 8192u);
  std::string scrambled = good;
  for (std::size_t i = 4096; i < scrambled.size(); ++i) scrambled[i] = static_cast<char>(i * 131 + 7);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not a database", "Name,Town\nSmith,Leeds\n"},
      {"cut after its first page", good.substr(0, 4096)},
      {"pages overwritten", scrambled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_.file(std::string("damaged-") + std::to_string(&c - cases) + ".db");
    write_bytes(path, c.bytes);
    for (const Outcome& o : {page_reads(path), page_writes(path)}) {
      EXPECT_EQ(o.number, errnum::DbConnection) << o.text;
      EXPECT_NE(o.text.find(path), std::string::npos) << o.text;
    }
    db::release_thread_pool();
    EXPECT_TRUE(bytes_of(path) == c.bytes) << "the file was changed";
  }
}

// The sqlite3 shell of an account that may read the file and its folder but write neither.
class ReadOnlyReaders : public DatabaseFiles {
 protected:
  void SetUp() override {
    DatabaseFiles::SetUp();
    if (IsSkipped()) return;
    db::create_database(path_, true);
  }
  void TearDown() override {
    if (!IsSkipped()) writable(true);
    DatabaseFiles::TearDown();
  }
  // As root the reader is another account, and root's own permissions do not count; otherwise the
  // test's user is the reader and loses its write permission.
  void writable(bool yes) {
    const bool root = running_as_root();
    fs::permissions(dir_.path(), yes || root ? fs::perms(0755) : fs::perms(0555));
    for (const std::string& f : files_beside(path_))
      fs::permissions(f, yes || root ? fs::perms(0644) : fs::perms(0444));
    fs::permissions(path_, yes || root ? fs::perms(0644) : fs::perms(0444));
  }
  ProcessResult shell(const std::string& sql, bool as_reader) {
    std::vector<std::string> argv{"sqlite3", path_, sql};
    return run_process(as_reader ? as_unprivileged(argv) : argv);
  }
};

TEST_F(ReadOnlyReaders, TheShellReadsWhatPagesLeft) {
  const struct {
    const char* what;
    std::function<void()> before;
    bool page_still_open;
    const char* open_links;  // what the reader counts
  } cases[] = {
      {"as init-db made it", [] {}, false, "1"},
      {"after a page's write", [&] { EXPECT_EQ(page_writes(path_).text, "done"); }, false, "0"},
      {"while a page holds it open", [&] { EXPECT_EQ(page_reads(path_).text, "1"); }, true, "0"},
      {"a rollback file a page opened",
       [&] {
         EXPECT_EQ(shell("PRAGMA journal_mode=DELETE;", false).output, "delete\n");
         EXPECT_TRUE(files_beside(path_).empty());
         EXPECT_EQ(page_reads(path_).text, "1");
       },
       false, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    if (!c.page_still_open) db::release_thread_pool();
    writable(false);
    const ProcessResult r = shell("SELECT count(*) FROM individual_loc WHERE valid_to IS NULL; PRAGMA journal_mode;", true);
    writable(true);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, std::string(c.open_links) + "\nwal\n");
    db::release_thread_pool();
    // writers keep the write-ahead log
    EXPECT_EQ(shell("PRAGMA journal_mode;", false).output, "wal\n");
  }
}

TEST_F(ReadOnlyReaders, APageThatMayNotWriteReadsAndIsRefusedItsWrites) {
  db::release_thread_pool();  // the reader starts with no handle of the writer's
  const std::string before = bytes_of(path_);
  writable(false);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // the reading page, as the account that may not write
    ::close(report[0]);
    const uid_t id = kUnprivilegedId;
    if (running_as_root() && (setgroups(0, nullptr) != 0 || setresgid(id, id, id) != 0 || setresuid(id, id, id) != 0))
      _exit(3);
    std::string lines;
    for (const Outcome& o : {page_reads(path_), page_writes(path_), page_reads(path_)})
      lines += std::to_string(o.number) + " " + o.text + "\n";
    if (::write(report[1], lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) _exit(4);
    _exit(0);
  }
  ::close(report[1]);
  std::string got;
  char buf[1024];
  for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  writable(true);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  std::istringstream in(got);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 3u) << got;
  EXPECT_EQ(lines[0], "0 1");
  EXPECT_EQ(lines[1].rfind(std::to_string(errnum::DbStatement) + " ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("read-only"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find(path_), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2], "0 1");
  EXPECT_TRUE(bytes_of(path_) == before) << "the file was changed";
}

TEST_F(DatabaseFiles, AWriteWaitsForALockAndFailsPastTheBusyTimeout) {
  db::create_database(path_, true);
  {
    // the sqlite3 shell of an administrator with a transaction open
    ChildProcess holder({"sqlite3", path_});
    holder.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
    std::string line;
    ASSERT_TRUE(holder.read_line(line));
    ASSERT_EQ(line, "held");
    EXPECT_EQ(page_reads(path_).text, "1");  // readers go on
    const Outcome refused = page_writes(path_);
    EXPECT_EQ(refused.number, errnum::DbStatement) << refused.text;
    EXPECT_NE(refused.text.find("lock"), std::string::npos) << refused.text;
    holder.write("ROLLBACK;\n");
    holder.close_input();
    EXPECT_EQ(holder.wait(), 0);
  }
  EXPECT_EQ(page_writes(path_).text, "done");
  EXPECT_EQ(page_reads(path_).text, "1");
}

}  // namespace
}  // namespace brenmoor254::testing
