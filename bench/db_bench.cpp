// The embedded engine's cost: open, execute and read a scalar through the database client (pooled
// handle, cached translation and prepared statement) against the same query on one raw sqlite3
// handle, and through the frame's RunScalar; also a query whose text changes every time (no
// cache hit), as the component's queries with literal values are.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>

#include "frame/general.h"
#include "frame/thread_context.h"
#include "platform/db/client.h"
#include "platform/text/text.h"

using namespace brenmoor254;

namespace {

struct BenchDb {
  std::string path;
  std::u16string cs;
  BenchDb() {
    path = (std::filesystem::temp_directory_path() / "brenmoor254-db-bench.db").string();
    db::create_database(path, true, true);
    cs = u"Driver=SQLite;Database=" + text::from_utf8(path);
  }
  ~BenchDb() {
    db::release_thread_pool();
    std::error_code ec;
    for (const char* s : {"", "-wal", "-shm"}) std::filesystem::remove(path + s, ec);
  }
};

BenchDb& bench_db() {
  static BenchDb d;
  return d;
}

const char16_t* kQuery = u"SELECT setting FROM web_config WHERE global_config = 'globalNewUpdate'";

}  // namespace

static void ClientOpenExecuteScalar(benchmark::State& state) {
  const auto& d = bench_db();
  for (auto _ : state) {
    auto conn = db::open(d.cs);
    auto rs = conn->execute(kQuery);
    automation::Variant v = rs->value(0);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(ClientOpenExecuteScalar);

static void RawSqliteScalar(benchmark::State& state) {
  const auto& d = bench_db();
  sqlite3* db = nullptr;
  sqlite3_open_v2(d.path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* s = nullptr;
  const std::string q = text::to_utf8(kQuery);
  sqlite3_prepare_v2(db, q.c_str(), -1, &s, nullptr);
  for (auto _ : state) {
    sqlite3_step(s);
    const auto* w = static_cast<const char16_t*>(sqlite3_column_text16(s, 0));
    std::u16string v(w, static_cast<std::size_t>(sqlite3_column_bytes16(s, 0)) / 2);
    benchmark::DoNotOptimize(v);
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
}
BENCHMARK(RawSqliteScalar);

static void RawSqlitePrepareEachTime(benchmark::State& state) {
  // the SQLite text the engine makes of the telephone query below, with a new literal each time
  const auto& d = bench_db();
  sqlite3* db = nullptr;
  sqlite3_open_v2(d.path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  int n = 0;
  for (auto _ : state) {
    const std::string q = "SELECT ifnull(std_code, '') || '|' || ifnull(number, '') FROM telephone WHERE telephone_ref = " +
                          std::to_string(1 + (n++ % 1000000));
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, q.c_str(), -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
    }
    benchmark::DoNotOptimize(s);
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
}
BENCHMARK(RawSqlitePrepareEachTime);

static void ClientNewTextEachTime(benchmark::State& state) {
  const auto& d = bench_db();
  int n = 0;
  for (auto _ : state) {
    auto conn = db::open(d.cs);
    auto rs = conn->execute(u"SELECT isNull(std_code,'') + '|' + isNull(number,'') FROM telephone WHERE telephone_ref = " +
                            text::decimal(1 + (n++ % 1000000)));
    benchmark::DoNotOptimize(rs);
  }
}
BENCHMARK(ClientNewTextEachTime);

static void ClientOneConnectionNewText(benchmark::State& state) {
  const auto& d = bench_db();
  auto conn = db::open(d.cs);
  int n = 0;
  for (auto _ : state) {
    auto rs = conn->execute(u"SELECT isNull(std_code,'') + '|' + isNull(number,'') FROM telephone WHERE telephone_ref = " +
                            text::decimal(1 + (n++ % 1000000)));
    benchmark::DoNotOptimize(rs);
  }
}
BENCHMARK(ClientOneConnectionNewText);

static void FrameRunScalar(benchmark::State& state) {
  const auto& d = bench_db();
  frame::context().connection_string = d.cs;
  for (auto _ : state) {
    automation::Variant v = frame::RunScalar(kQuery);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(FrameRunScalar);

BENCHMARK_MAIN();
