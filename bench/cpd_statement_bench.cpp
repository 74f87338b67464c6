// Generating a CPD statement from the example template: time against the number of activities of
// one period (the engine should grow linearly with the document).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "documents/word_doc.h"
#include "platform/db/client.h"
#include "platform/text/text.h"

using namespace brenmoor254;

static void GenerateStatement(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / ("brenmoor254-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string db_path = (dir / "site.db").string();
  db::create_database(db_path, true, true);
  const std::u16string cs = u"Driver=SQLite;Database=" + text::from_utf8(db_path);
  {
    auto conn = db::open(cs);
    for (int64_t i = 0; i < state.range(0); ++i)
      conn->execute(u"INSERT INTO ind_cpd (ind_CPD_ref, ind_period_ref, course_ref, value, detail, start_date, end_date) "
                    u"VALUES (" + text::decimal(1000 + i) + u", 1, 1, 2, 'Seminar', '2024-05-01', '2024-05-01')");
  }
  const std::u16string save = text::from_utf8((dir / "statement.docx").string());
  for (auto _ : state) {
    documents::WordDoc w;
    w.DNSConnectionString = cs;
    w.IndProgrammeRef = 1;
    bool ok = w.GenerateCPDDocument(text::u16(BRENMOOR254_BINARY_DIR "/templates/cpd-statement.dotx"), save, u"", 0);
    if (!ok) state.SkipWithError("generation failed");
  }
  state.SetComplexityN(state.range(0));
  db::release_thread_pool();
  std::filesystem::remove_all(dir);
}
BENCHMARK(GenerateStatement)->RangeMultiplier(4)->Range(1, 1024)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
