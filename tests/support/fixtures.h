#pragma once
// Shared test fixtures: a fresh embedded database per test, objects created as pages create them,
// and small helpers for calls through the dispatch interface.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frame/classes.h"
#include "frame/thread_context.h"
#include "platform/automation/error.h"
#include "platform/automation/object.h"
#include "platform/text/text.h"

namespace brenmoor254::testing {

using automation::ObjectRef;
using automation::Variant;

// A temporary folder removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Resets the thread context to its initial values.
void reset_thread_context();

class PostgresDatabase;

// Whether the class suites run on PostgreSQL (BRENMOOR254_TEST_ENGINE=postgresql) rather than on
// the embedded file.
bool testing_on_postgres();

// A fresh database (empty, or with the sample data) whose connection string is the thread
// context's: an embedded file, or with BRENMOOR254_TEST_ENGINE=postgresql a new database on the
// test run's PostgreSQL server, made as init-db makes one on a server.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  virtual bool with_sample_data() const { return false; }

  // Runs SQL on the test database (seeding rows, reading them back).
  void exec(const std::u16string& sql);
  // Rows of a query, every value as text ("NULL" for a null).
  std::vector<std::vector<std::u16string>> rows(const std::u16string& sql);
  // The first column of the first row as text ("" when no row, "NULL" for a null).
  std::u16string scalar(const std::u16string& sql);

  // Skips a test about the embedded file itself (the sqlite3 shell, its WAL files, file modes).
  bool on_postgres() const { return pg_ != nullptr; }

  TempDir dir_;
  std::string db_path_;  // the embedded file (none on PostgreSQL)
  std::u16string connection_string_;
  std::shared_ptr<PostgresDatabase> pg_;
};

// Skips the rest of a test that is about the embedded file only.
#define SKIP_ON_POSTGRES(reason)                  \
  do {                                            \
    if (::brenmoor254::testing::testing_on_postgres()) GTEST_SKIP() << (reason); \
  } while (0)

class SampleDatabaseTest : public DatabaseTest {
 protected:
  bool with_sample_data() const override { return true; }
};

// Creates an object by programmatic identifier, as a page does.
ObjectRef create(std::u16string_view progid);

// Calls a member by name; arguments are passed by reference and written back into args.
Variant call(const ObjectRef& obj, std::u16string_view member, std::vector<Variant>& args);
template <class... A>
Variant call(const ObjectRef& obj, std::u16string_view member, A&&... a) {
  std::vector<Variant> args{Variant(std::forward<A>(a))...};
  return call(obj, member, args);
}
Variant get(const ObjectRef& obj, std::u16string_view member);
void put(const ObjectRef& obj, std::u16string_view member, const Variant& value);

// The error number a call fails with (0 when it does not fail).
template <class F>
int32_t error_number(F&& f) {
  try {
    f();
  } catch (const automation::Error& e) {
    return e.number();
  }
  return 0;
}

// Text for assertion messages.
inline std::string u8(std::u16string_view s) { return text::to_utf8(s); }

}  // namespace brenmoor254::testing

