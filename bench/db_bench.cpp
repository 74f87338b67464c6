// The embedded engine's cost: open, execute and read a scalar through the database client (pooled
// handle, cached translation and prepared statement) against the same query on one raw sqlite3
// handle, and through the frame's RunScalar; a query whose literal changes every time against the
// same text again; and address edits from several threads on one file against one thread. Run
// without arguments for the side-by-side measures; with --benchmark_... flags for the Google
// Benchmark registrations.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "frame/classes.h"
#include "frame/general.h"
#include "frame/thread_context.h"
#include "platform/db/client.h"
#include "platform/text/text.h"
#include "bench_database.h"
#include "side_by_side.h"

using namespace brenmoor254;
using automation::Variant;

namespace {

bench::BenchDatabase& bench_db() {
  static bench::BenchDatabase d("db-bench", true);
  return d;
}

const char16_t* kQuery = u"SELECT setting FROM web_config WHERE global_config = 'globalNewUpdate'";

// One raw handle with the query prepared once: the yardstick of the client's per-statement cost.
struct RawHandle {
  sqlite3* db = nullptr;
  sqlite3_stmt* s = nullptr;
  explicit RawHandle(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const std::string q = text::to_utf8(kQuery);
    sqlite3_prepare_v2(db, q.c_str(), -1, &s, nullptr);
  }
  ~RawHandle() {
    sqlite3_finalize(s);
    sqlite3_close(db);
  }
  std::u16string scalar() {
    sqlite3_step(s);
    const auto* w = static_cast<const char16_t*>(sqlite3_column_text16(s, 0));
    std::u16string v(w, static_cast<std::size_t>(sqlite3_column_bytes16(s, 0)) / 2);
    sqlite3_reset(s);
    return v;
  }
};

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
  RawHandle raw(bench_db().path);
  for (auto _ : state) {
    std::u16string v = raw.scalar();
    benchmark::DoNotOptimize(v);
  }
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

static void FrameRunScalarNewLiteral(benchmark::State& state) {
  const auto& d = bench_db();
  frame::context().connection_string = d.cs;
  int n = 0;
  for (auto _ : state) {
    automation::Variant v =
        frame::RunScalar(u"SELECT setting FROM web_config WHERE global_config = 'globalKey" + text::decimal(++n) + u"'");
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(FrameRunScalarNewLiteral);

namespace {

// Edits of one member's address on its own thread: each call a new address (a new location and
// link). Counts the calls that failed or returned no link key.
struct Editor {
  automation::ObjectRef a = frame::create_object(u"brenmoor254.address");
  int32_t member;
  int n = 0;
  explicit Editor(int32_t individual) : member(individual) {}
  bool edit() {
    std::vector<Variant> args{Variant(u"INDIVIDUAL"), Variant(member), Variant(0), Variant(u""), Variant(u""),
                              Variant(text::decimal(++n) + u" Bench Road"), Variant(u""), Variant(u""),
                              Variant(u"Leeds"), Variant(u""), Variant(u"LS1 1AA"), Variant(u""), Variant(1),
                              Variant(u""), Variant(30), Variant(u"Add1,Address:|")};
    try {
      return automation::to_long(a->invoke(u"AmmendLocation", args)) > 0;
    } catch (const automation::Error&) {
      return false;
    }
  }
};

std::atomic<long> g_failures{0};

constexpr int kMembers = 8;

// Seconds for `calls` edits of the eight members' addresses spread over `threads` threads: thread t
// edits the members t, t + threads, ... in turn, so one thread edits all eight and each of eight
// threads its own. Both sides edit the same members alike, so their address lists grow alike.
double edits(int threads, std::size_t calls) {
  const std::u16string cs = bench_db().cs;
  std::vector<std::thread> pool;
  const auto start = bench::Clock::now();
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      frame::context().connection_string = cs;
      std::vector<std::unique_ptr<Editor>> members;
      for (int m = t; m < kMembers; m += threads) members.push_back(std::make_unique<Editor>(1000 + m));
      const std::size_t mine = calls / static_cast<std::size_t>(threads) + (static_cast<std::size_t>(t) < calls % threads);
      for (std::size_t i = 0; i < mine; ++i)
        if (!members[i % members.size()]->edit()) ++g_failures;
      db::release_thread_pool();
    });
  for (auto& th : pool) th.join();
  return std::chrono::duration<double>(bench::Clock::now() - start).count();
}

void measures() {
  auto& d = bench_db();
  frame::context().connection_string = d.cs;

  {
    RawHandle raw(d.path);
    auto m = bench::side_by_side(bench::timed([] { bench::keep(frame::RunScalar(kQuery)); }),
                                 bench::timed([&] { bench::keep(raw.scalar()); }));
    bench::report("RunScalar (a connection opened and closed per statement) vs one open SQLite handle", "RunScalar",
                  m.a * 1e6, "raw sqlite3, prepared once", m.b * 1e6, "us", bench::ratio_at_most(1.5));
  }
  {
    int n = 0;
    auto m = bench::side_by_side(bench::timed([&] {
                                   bench::keep(frame::RunScalar(
                                       u"SELECT setting FROM web_config WHERE global_config = 'globalKey" +
                                       text::decimal(++n) + u"'"));
                                 }),
                                 bench::timed([] {
                                   // the page makes the text of its statement on both sides
                                   bench::keep(frame::RunScalar(
                                       u"SELECT setting FROM web_config WHERE global_config = 'globalKey" +
                                       text::decimal(0) + u"'"));
                                 }));
    bench::report("RunScalar of a statement differing from an earlier one only in its literal vs the same text again",
                  "new literal", m.a * 1e6, "same text", m.b * 1e6, "us", bench::ratio_at_most(1.3));
  }
  {
    for (int t = 0; t < kMembers; ++t) {
      const std::u16string ref = text::decimal(1000 + t);
      frame::RunStatement(u"INSERT INTO individual (individual_ref, surname) VALUES (" + ref + u", 'Bench')");
      frame::RunStatement(u"INSERT INTO member (individual_ref) VALUES (" + ref + u")");
    }
    const std::size_t calls = 400;
    auto m = bench::side_by_side([&](std::size_t n) { return edits(kMembers, n * calls); },
                                 [&](std::size_t n) { return edits(1, n * calls); }, {5, 0.5});
    // Throughput: edits per second.
    const double eight = 1.0 / m.a * static_cast<double>(calls), one = 1.0 / m.b * static_cast<double>(calls);
    const long failures = g_failures.load();
    bench::report("AmmendLocation with new addresses, 8 threads each its own member on one file, vs 1 thread "
                  "editing the same 8 members in turn, aggregate edits per second (" + std::to_string(failures) + " failed edits)",
                  "8 threads", eight, "1 thread", one, "edits/s",
                  bench::ratio_at_least(1.0).and_also("0 failures", failures == 0));
  }
}

}  // namespace

BRENMOOR254_BENCH_MAIN(measures)
