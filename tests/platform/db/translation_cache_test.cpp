// The interpreter's translations: a text that differs from an earlier one only in its literal
// values reuses the translation and the prepared statement with the new values bound; a literal
// of another kind, or one that is part of the statement's syntax, makes a translation of its own.
#include <gtest/gtest.h>

#include "platform/db/batch_interpreter.h"
#include "platform/db/sqlite_handle.h"
#include "support/fixtures.h"

namespace brenmoor254::testing {
namespace {

// The embedded engine, counting the statements it is asked to prepare.
class CountingEngine final : public db::Engine {
 public:
  explicit CountingEngine(db::Engine& inner) : inner_(inner) {}
  int prepared = 0;

  const db::Printer& printer() const override { return inner_.printer(); }
  db::SchemaInfo& schema() override { return inner_.schema(); }
  db::Result<std::unique_ptr<db::EngineStatement>> prepare(const std::string& sql) override {
    ++prepared;
    return inner_.prepare(sql);
  }
  std::optional<int64_t> last_identity() override { return inner_.last_identity(); }
  db::Status begin() override { return inner_.begin(); }
  db::Status commit() override { return inner_.commit(); }
  db::Status rollback() override { return inner_.rollback(); }
  int transaction_depth() const override { return inner_.transaction_depth(); }
  db::Result<std::optional<db::ProcedureText>> find_procedure(const std::string& name) override {
    return inner_.find_procedure(name);
  }
  db::Status store_procedure(const db::ProcedureText& p, bool replace) override {
    return inner_.store_procedure(p, replace);
  }
  db::Status drop_procedure(const std::string& name) override { return inner_.drop_procedure(name); }
  void schema_changed() override {
    inner_.schema_changed();
    interpreter->clear();
  }
  db::Interpreter* interpreter = nullptr;

 private:
  db::Engine& inner_;
};

class TranslationCacheTest : public SampleDatabaseTest {
 protected:
  void SetUp() override {
    SKIP_ON_POSTGRES("counts the statements the embedded engine prepares");
    SampleDatabaseTest::SetUp();
    handle_ = db::value_or_throw(db::detail::SqliteHandle::open(db_path_));
    engine_ = std::make_unique<CountingEngine>(*handle_);
    interpreter_ = std::make_unique<db::Interpreter>(*engine_);
    engine_->interpreter = interpreter_.get();
  }
  void TearDown() override {
    interpreter_.reset();
    engine_.reset();
    handle_.reset();
    SampleDatabaseTest::TearDown();
  }

  // The first column of each row, as text.
  std::string run(const std::u16string& sql) {
    db::Result<db::BatchResult> r = interpreter_->execute(std::u16string_view(sql), db::Identities{});
    if (!r) return "!" + r.error().message;
    std::string out;
    for (db::Rowset& rows = *r->rows; !rows.eof(); rows.move_next())
      out += (out.empty() ? "" : ";") + u8(automation::to_string(rows.value(std::size_t{0})));
    return out;
  }

  std::unique_ptr<db::detail::SqliteHandle> handle_;
  std::unique_ptr<CountingEngine> engine_;
  std::unique_ptr<db::Interpreter> interpreter_;
};

TEST_F(TranslationCacheTest, OtherLiteralValuesReuseTheTranslation) {
  struct Step {
    const char16_t* sql;
    const char* rows;
    int prepared;  // statements prepared so far
  };
  const Step steps[] = {
      {u"SELECT lookup_code FROM lookup WHERE lookup_ref = 10 AND lookup_code LIKE 'T%'", "TEL", 1},
      {u"SELECT lookup_code FROM lookup WHERE lookup_ref = 12 AND lookup_code LIKE 'F%'", "FAX", 1},
      // another layout and comments, the same shape
      {u"select lookup_code  from lookup -- the fax\r\nwhere lookup_ref = 12 and lookup_code like 'x%'", "", 1},
      {u"SELECT lookup_code FROM lookup WHERE lookup_ref = 10 AND lookup_code LIKE 'T%'", "TEL", 1},
      // a literal of another kind is another shape: a text compared with an integer converts
      {u"SELECT lookup_code FROM lookup WHERE lookup_ref = '12' AND lookup_code LIKE 'F%'", "FAX", 2},
      {u"SELECT lookup_code FROM lookup WHERE lookup_ref = 1.5 AND lookup_code LIKE 'F%'", "", 3},
      // a literal that is syntax: an ORDER BY position, a type's length
      {u"SELECT lookup_code, lookup_ref FROM lookup WHERE lookup_ref IN (10, 12) ORDER BY 2", "TEL;FAX", 4},
      {u"SELECT lookup_code, lookup_ref FROM lookup WHERE lookup_ref IN (10, 12) ORDER BY 1", "FAX;TEL", 5},
      {u"SELECT lookup_code, lookup_ref FROM lookup WHERE lookup_ref IN (10, 12) ORDER BY 2", "TEL;FAX", 5},
      {u"SELECT convert(varchar(2), lookup_full_desc) FROM lookup WHERE lookup_ref = 10", "Te", 6},
      {u"SELECT convert(varchar(3), lookup_full_desc) FROM lookup WHERE lookup_ref = 10", "Tel", 7},
      {u"SELECT convert(varchar(2), lookup_full_desc) FROM lookup WHERE lookup_ref = 12", "Fa", 7},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(run(s.sql), s.rows) << u8(s.sql);
    EXPECT_EQ(engine_->prepared, s.prepared) << u8(s.sql);
  }
  // a table made or dropped since makes the translations anew
  EXPECT_EQ(run(u"CREATE TABLE scratch (n int)"), "");
  const int before = engine_->prepared;
  EXPECT_EQ(run(u"SELECT lookup_code FROM lookup WHERE lookup_ref = 10 AND lookup_code LIKE 'T%'"), "TEL");
  EXPECT_EQ(engine_->prepared, before + 1);
}

}  // namespace
}  // namespace brenmoor254::testing
