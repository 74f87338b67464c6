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

// The statement of 10 periods of 20 courses each, against python-docx making the same edits (the
// data handed to it ready, so the yardstick does no database work of its own).
#include <cstdio>
#include <fstream>

#include "side_by_side.h"

namespace {

std::string json_text(const std::u16string& s) {
  std::string out = "\"";
  for (char c : text::to_utf8(s)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void measures() {
  const auto dir = std::filesystem::temp_directory_path() / ("brenmoor254-cpd-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string db_path = (dir / "site.db").string();
  db::create_database(db_path, true, true);
  const std::u16string cs = u"Driver=SQLite;Database=" + text::from_utf8(db_path);
  std::string periods = "[";
  {
    auto conn = db::open(cs);
    conn->execute(u"DELETE FROM ind_cpd");
    conn->execute(u"DELETE FROM ind_period");
    conn->execute(u"DELETE FROM cpd_source");
    for (int p = 1; p <= 10; ++p) {
      const std::u16string year = text::decimal(2010 + p), n = text::decimal(p);
      conn->execute(u"INSERT INTO cpd_period (period_ref, description) VALUES (" + text::decimal(100 + p) + u", 'Year " +
                    year + u"')");
      conn->execute(u"INSERT INTO ind_period (ind_period_ref, ind_prog_ref, period_ref, value, start_date, end_date, "
                    u"grade_ref) VALUES (" + n + u", 1, " + text::decimal(100 + p) + u", 20, '" + year +
                    u"-01-01', '" + year + u"-12-31', 1)");
      periods += std::string(p > 1 ? "," : "") + "{\"name\": \"Year " + text::to_utf8(year) +
                 "\", \"start\": \"01 Jan " + text::to_utf8(year) + "\", \"end\": \"31 Dec " +
                 text::to_utf8(year) + "\", \"value\": \"20\", \"grade\": \"Member\", \"courses\": [";
      for (int c = 1; c <= 20; ++c) {
        const std::u16string day = (c < 10 ? u"0" : u"") + text::decimal(c);
        conn->execute(u"INSERT INTO ind_cpd (ind_CPD_ref, ind_period_ref, course_ref, value, detail, start_date, "
                      u"end_date) VALUES (" + text::decimal(p * 100 + c) + u", " + n + u", " + text::decimal(1 + c % 3) +
                      u", 2, 'Seminar " + text::decimal(c) + u"', '" + year + u"-05-" + day + u"', '" + year + u"-05-" +
                      day + u"')");
        periods += std::string(c > 1 ? "," : "") + "[\"Boundary surveying\", \"2\", \"" +
                   text::to_utf8(day) + " May " + text::to_utf8(year) + "\", \"" + text::to_utf8(day) + " May " +
                   text::to_utf8(year) + "\", \"Seminar " + std::to_string(c) + "\"]";
      }
      periods += "]}";
    }
  }
  periods += "]";
  const std::string tmpl = BRENMOOR254_BINARY_DIR "/templates/cpd-statement.dotx";
  const std::u16string save = text::from_utf8((dir / "statement.docx").string());
  const std::string python_out = (dir / "python.docx").string();
  bool python_failed = false;

  auto ours = bench::timed([&] {
    documents::WordDoc w;
    w.DNSConnectionString = cs;
    w.IndProgrammeRef = 1;
    if (!w.GenerateCPDDocument(text::from_utf8(tmpl), save, u"", 0)) std::fprintf(stderr, "cpd bench: generation failed\n");
  });
  auto python = [&](std::size_t n) {
    const std::string job = (dir / "job.json").string();
    std::ofstream(job) << "{\"template\": " << json_text(text::from_utf8(tmpl)) << ", \"output\": "
                       << json_text(text::from_utf8(python_out)) << ", \"iterations\": " << n
                       << ", \"bookmarks\": {\"MemberName\": \"Mr A Smith\", \"MemberAddress\": \"1 Road\\nLeeds\", "
                          "\"programmeName\": \"CPD\", \"programmeStatus\": \"Active\", \"programmeStart\": "
                          "\"01 Jan 2024\", \"programmeEnd\": \"31 Dec 2025\", \"programmeValue\": \"42\", "
                          "\"programmeUnit\": \"Hours\", \"programmeGrade\": \"Member\"}, \"periods\": "
                       << periods << "}";
    // Debian's interpreter, which has the Debian package python3-docx.
    const std::string cmd = "/usr/bin/python3 " BRENMOOR254_SOURCE_DIR "/bench/cpd_python_docx.py < " + job;
    FILE* p = ::popen(cmd.c_str(), "r");
    double seconds = 0;
    if (p == nullptr || std::fscanf(p, "%lf", &seconds) != 1 || seconds <= 0) {
      python_failed = true;
      seconds = 1.0;  // ends the batch sizing; the result line says it failed
    }
    if (p != nullptr) ::pclose(p);
    return seconds;
  };
  auto m = bench::side_by_side(ours, python, {5, 0.3});
  bench::report("CPD statement of 10 periods x 20 courses vs python-docx doing the same edits (how many times faster)",
                "WordDoc", m.a * 1e3, "python-docx", m.b * 1e3, "ms",
                bench::ratio_at_least(50).and_also("python-docx ran", !python_failed), m.b / m.a);
  db::release_thread_pool();
  std::filesystem::remove_all(dir);
}

}  // namespace

BRENMOOR254_BENCH_MAIN(measures)
