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

}  // namespace
}  // namespace brenmoor254::testing
