// Loading a report with 32,767 parameter definitions (the most a report's 16-bit counts allow)
// through the dispatch interface, against reading the same definition rows through the database
// client alone. Run without arguments for the side-by-side measures; with --benchmark_... flags
// for the Google Benchmark registrations.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>

#include "frame/classes.h"
#include "frame/thread_context.h"
#include "platform/db/client.h"
#include "platform/text/text.h"
#include "bench_database.h"
#include "side_by_side.h"

using namespace brenmoor254;
using automation::Variant;

namespace {

constexpr int kDefinitions = 32767;

// An empty database with one report of the given number of definitions.
struct Db : bench::BenchDatabase {
  explicit Db(int definitions) : BenchDatabase("reports-bench", false) {
    sqlite3* h = nullptr;
    sqlite3_open(path.c_str(), &h);
    sqlite3_exec(h,
                 "BEGIN; INSERT INTO Report (Report_REF, ReportName, ReportFileNameOld, ReportFileNameNew, ReportStatus, "
                 "ASPFileNameNew) VALUES (1, 'Members', 'old.rpt', '/new/report', 1, 'Render.asp');",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(h,
                       "INSERT INTO ReportParameterDefinition (ReportParameterDefinition_REF, Report_REF, "
                       "ParameterPassName, ParameterName, ParameterDefaultValue, ParameterValueType, ParameterOrder, "
                       "ParameterPrompt) VALUES (?1, 1, 'p' || ?1, 'Parameter ' || ?1, '', 3, ?1, 'Prompt')",
                       -1, &s, nullptr);
    for (int i = 1; i <= definitions; ++i) {
      sqlite3_bind_int(s, 1, i);
      sqlite3_step(s);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(h);
  }
};

void load(int16_t expected) {
  automation::ObjectRef r = frame::create_object(u"brenmoor254.Report");
  r->call(u"LoadReport", int16_t{1});
  if (automation::to_int16(r->get(u"OriginalParameterCount")) != expected)
    std::fprintf(stderr, "reports_bench: the report did not load its definitions\n");
}

void read_rows() {
  auto conn = db::open(frame::context().connection_string);
  db::Parameter p{u"ReportRef", db::Parameter::Kind::Integer, Variant(int32_t{1})};
  auto result = conn->call_procedure(u"usp_getReportDefParamPropsFromReportRef", std::span<const db::Parameter>(&p, 1));
  std::size_t n = 0;
  for (db::Rowset& rows = *result.rows; !rows.eof(); rows.move_next()) {
    bench::keep(rows.value(u"ParameterName"));
    ++n;
  }
  bench::keep(n);
}

void LoadReportDefinitions(benchmark::State& state) {
  Db db(static_cast<int>(state.range(0)));
  frame::context().connection_string = db.cs;
  for (auto _ : state) load(static_cast<int16_t>(state.range(0)));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(LoadReportDefinitions)->RangeMultiplier(4)->Range(256, 16384)->Unit(benchmark::kMillisecond)->Complexity();

void measures() {
  Db db(kDefinitions);
  frame::context().connection_string = db.cs;
  auto m = bench::side_by_side(bench::timed([] { load(kDefinitions); }), bench::timed(read_rows), {5, 0.2});
  bench::report("loading a report's 32,767 parameter definitions (LoadReport)", "LoadReport", m.a * 1e3,
                "the definition rows read through the client alone", m.b * 1e3, "ms", bench::a_below(500));
}

}  // namespace

BRENMOOR254_BENCH_MAIN(measures)
