#include "support/fixtures.h"

#include <random>

#include <cstdlib>
#include <cstring>

#include "platform/db/client.h"
#include "support/postgres_server.h"

namespace brenmoor254::testing {

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("brenmoor254-test-" + std::to_string(rd()) + std::to_string(rd()));
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void reset_thread_context() { frame::context() = frame::ThreadContext{}; }

bool testing_on_postgres() {
  const char* engine = std::getenv("BRENMOOR254_TEST_ENGINE");
  return engine && std::strcmp(engine, "postgresql") == 0;
}

void DatabaseTest::SetUp() {
  reset_thread_context();
  if (testing_on_postgres()) {
    pg_ = std::make_shared<PostgresDatabase>(true, with_sample_data());
    connection_string_ = pg_->connection_string();
  } else {
    db_path_ = dir_.file("site.db");
    db::create_database(db_path_, with_sample_data());
    connection_string_ = u"Driver=SQLite;Database=" + text::from_utf8(db_path_);
  }
  frame::context().connection_string = connection_string_;
}

void DatabaseTest::TearDown() {
  reset_thread_context();
  db::release_thread_pool();
  pg_.reset();
}

void DatabaseTest::exec(const std::u16string& sql) { db::open(connection_string_)->execute(sql); }

std::vector<std::vector<std::u16string>> DatabaseTest::rows(const std::u16string& sql) {
  auto conn = db::open(connection_string_);
  auto rs = conn->execute(sql);
  std::vector<std::vector<std::u16string>> out;
  for (; !rs->eof(); rs->move_next()) {
    std::vector<std::u16string> row;
    for (std::size_t i = 0; i < rs->column_count(); ++i) {
      Variant v = rs->value(i);
      row.push_back(v.is_null() ? u"NULL" : automation::to_string(v));
    }
    out.push_back(std::move(row));
  }
  return out;
}

std::u16string DatabaseTest::scalar(const std::u16string& sql) {
  auto r = rows(sql);
  return r.empty() || r[0].empty() ? u"" : r[0][0];
}

ObjectRef create(std::u16string_view progid) { return frame::create_object(progid); }

Variant call(const ObjectRef& obj, std::u16string_view member, std::vector<Variant>& args) {
  return obj->invoke(member, std::span<Variant>(args.data(), args.size()));
}

Variant get(const ObjectRef& obj, std::u16string_view member) { return obj->get(member); }

void put(const ObjectRef& obj, std::u16string_view member, const Variant& value) { obj->put(member, value); }

}  // namespace brenmoor254::testing
