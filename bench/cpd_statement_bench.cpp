// Generating CPD statements from the example template.
//
// The measure: a statement of 10 periods of 20 activities each, GenerateCPDDocument (template to
// saved document, its queries included) against python-docx (Debian's python3-docx, run in this
// process by an embedded interpreter) making the same edits through its public interface: the
// programme's values into the template's table, per period a three-row table with bold labels
// and a table of the header and the activities, an empty paragraph after each, then the save.
// python-docx has no public way to place a table at a bookmark, so its tables go at the end of
// the body; it is given the texts ready made, without a database. Both sides alternate (see
// side_by_side.h). Also printed: the memory a statement takes per activity, the peak of the bytes
// allocated (C++ and the XML library) while a statement is made, for 20 and for 40 activities a
// period.
//
// With --benchmark_... flags: the time against the number of activities of one period (the
// engine should grow linearly with the document).
#include <Python.h>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "documents/word_doc.h"
#include "platform/db/client.h"
#include "platform/text/text.h"
#include "platform/word/document.h"
#include "side_by_side.h"

using namespace brenmoor254;

// Bytes allocated now and at most, counted for the memory line.
namespace {
std::atomic<long> g_live{0}, g_peak{0};
void count(void* p, long sign) {
  if (!p) return;
  long now = g_live.fetch_add(sign * static_cast<long>(malloc_usable_size(p))) + sign * static_cast<long>(malloc_usable_size(p));
  for (long peak = g_peak.load(); now > peak && !g_peak.compare_exchange_weak(peak, now);) {
  }
}
void* counted_alloc(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  count(p, 1);
  return p;
}
void counted_free(void* p) {
  count(p, -1);
  std::free(p);
}
void* xml_alloc(std::size_t n) {
  void* p = std::malloc(n);
  count(p, 1);
  return p;
}
}  // namespace

void* operator new(std::size_t n) { return counted_alloc(n); }
void* operator new[](std::size_t n) { return counted_alloc(n); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }

namespace {

constexpr int kPeriods = 10, kCourses = 20, kRuns = 7;
const std::string kTemplate = BRENMOOR254_BINARY_DIR "/templates/cpd-statement.dotx";

// The texts of period p and course c, the same on both sides.
std::string period_name(int p) { return "Period " + std::to_string(p + 1); }
std::string course_name(int c) { return "Course " + std::to_string(c + 1) + (c % 2 ? " - Online module" : ""); }
std::string date(int year, int month, int day) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d %s %d", day, kMonths[month - 1], year);
  return buf;
}
std::string iso(int year, int month, int day) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  return buf;
}

// A database holding programme 1 with the periods and courses.
std::u16string make_database(const std::string& path, int courses) {
  db::create_database(path, false, true);
  std::u16string cs = u"Driver=SQLite;Database=" + text::from_utf8(path);
  auto conn = db::open(cs);
  auto run = [&](const std::string& sql) {
    try {
      conn->execute(text::from_utf8(sql));
    } catch (const automation::Error& e) {
      std::fprintf(stderr, "cpd_statement_bench: %s: %s\n", sql.c_str(), e.what());
      std::exit(1);
    }
  };
  run("INSERT INTO lookup (lookup_ref, lookup_type_ref, lookup_code, lookup_full_desc) VALUES (901, 1, 'HRS', 'Hours')");
  run("INSERT INTO lookup (lookup_ref, lookup_type_ref, lookup_code, lookup_full_desc) VALUES (902, 1, 'ACT', 'Active')");
  run("INSERT INTO lookup (lookup_ref, lookup_type_ref, lookup_code, lookup_full_desc) VALUES (903, 1, 'PAS', 'Pass')");
  run("INSERT INTO cpd_grade (grade_ref, grade_lookup_ref) VALUES (1, 903)");
  run("INSERT INTO cpd_programme (programme_ref, description, unit) VALUES (1, 'Chartered CPD scheme', 901)");
  run("INSERT INTO ind_programme (ind_prog_ref, programme_ref, value, start_date, end_date, status, grade_ref) "
      "VALUES (1, 1, 60, '2015-01-01', '2024-12-31', 902, 1)");
  run("INSERT INTO cpd_object (object_ref, description) VALUES (1, 'Online module')");
  for (int c = 0; c < courses; ++c)
    run("INSERT INTO cpd_course (course_ref, description) VALUES (" + std::to_string(c + 1) + ", 'Course " +
        std::to_string(c + 1) + "')");
  int activity = 0;
  for (int p = 0; p < kPeriods; ++p) {
    int year = 2015 + p;
    run("INSERT INTO cpd_period (period_ref, description) VALUES (" + std::to_string(p + 1) + ", '" + period_name(p) + "')");
    run("INSERT INTO ind_period (ind_period_ref, ind_prog_ref, period_ref, value, start_date, end_date, grade_ref) VALUES (" +
        std::to_string(p + 1) + ", 1, " + std::to_string(p + 1) + ", 20, '" + iso(year, 1, 1) + "', '" + iso(year, 12, 31) + "', 1)");
    for (int c = 0; c < courses; ++c) {
      ++activity;
      run("INSERT INTO ind_cpd (ind_CPD_ref, ind_period_ref, course_ref, value, detail, start_date, end_date) VALUES (" +
          std::to_string(activity) + ", " + std::to_string(p + 1) + ", " + std::to_string(c + 1) + ", 2, 'Seminar', '" +
          iso(year, 1 + c % 12, 1 + c % 27) + "', '" + iso(year, 1 + c % 12, 2 + c % 27) + "')");
      if (c % 2) run("INSERT INTO cpd_source (ind_cpd_ref, object_ref) VALUES (" + std::to_string(activity) + ", 1)");
    }
  }
  conn->close();
  return cs;
}

const char* const kPython = R"PY(
import docx

def statement(template, out, programme, periods):
    d = docx.Document(template)
    t = d.tables[0]
    for i, value in enumerate(programme):
        t.rows[i].cells[1].text = value
    for p in periods:
        t = d.add_table(rows=3, cols=4)
        rows = t.rows
        first = rows[0].cells
        first[1].merge(first[3])
        first[0].text = 'Period Name:'
        first[1].text = p['name']
        for row, texts in ((1, ('Start:', p['start'], 'End:', p['end'])), (2, ('Value:', p['value'], 'Grade:', p['grade']))):
            for cell, text in zip(rows[row].cells, texts):
                cell.text = text
        for row, col in ((0, 0), (1, 0), (1, 2), (2, 0), (2, 2)):
            for run in rows[row].cells[col].paragraphs[0].runs:
                run.bold = True
        t.autofit = True
        d.add_paragraph()
        c = d.add_table(rows=1, cols=5)
        for cell, text in zip(c.rows[0].cells, ('Name', 'Value', 'Start', 'End', 'Description')):
            cell.text = text
        for course in p['courses']:
            for cell, text in zip(c.add_row().cells, course):
                cell.text = text
        c.autofit = True
        d.add_paragraph()
    d.save(out)
)PY";

// The python-docx side: the interpreter, the function and its arguments, made once.
class PythonSide {
 public:
  PythonSide(const std::string& template_docx, const std::string& out) {
    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);  // the system's Python, whatever the environment says
    PyStatus st = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(st)) fail("cannot start Python");
    PyObject* main = PyImport_AddModule("__main__");
    globals_ = PyModule_GetDict(main);
    if (!PyRun_String(kPython, Py_file_input, globals_, globals_)) fail("python-docx (Debian python3-docx) is missing");
    std::string setup = "args = (" + quoted(template_docx) + ", " + quoted(out) + ", " + programme() + ", " + periods() + ")\n";
    if (!PyRun_String(setup.c_str(), Py_file_input, globals_, globals_)) fail("cannot build the arguments");
    call_ = Py_CompileString("statement(*args)", "<bench>", Py_eval_input);
    if (!call_) fail("cannot compile the call");
  }
  void run() {
    PyObject* r = PyEval_EvalCode(call_, globals_, globals_);
    if (!r) fail("python-docx failed");
    Py_DECREF(r);
  }

 private:
  [[noreturn]] static void fail(const char* what) {
    if (PyErr_Occurred()) PyErr_Print();
    std::fprintf(stderr, "cpd_statement_bench: %s\n", what);
    std::exit(1);
  }
  static std::string quoted(const std::string& s) { return "'" + s + "'"; }
  static std::string programme() {
    return "['Chartered CPD scheme', 'Active', '01 Jan 2015', '31 Dec 2024', '60 Hours', 'Pass']";
  }
  static std::string periods() {
    std::string out = "[";
    for (int p = 0; p < kPeriods; ++p) {
      int year = 2015 + p;
      out += "{'name': " + quoted(period_name(p)) + ", 'start': " + quoted(date(year, 1, 1)) + ", 'end': " +
             quoted(date(year, 12, 31)) + ", 'value': '20', 'grade': 'Pass', 'courses': [";
      for (int c = 0; c < kCourses; ++c)
        out += "(" + quoted(course_name(c)) + ", '2', " + quoted(date(year, 1 + c % 12, 1 + c % 27)) + ", " +
               quoted(date(year, 1 + c % 12, 2 + c % 27)) + ", 'Seminar'),";
      out += "]},";
    }
    return out + "]";
  }
  PyObject* globals_ = nullptr;
  PyObject* call_ = nullptr;
};

bool generate(const std::u16string& cs, const std::string& out) {
  documents::WordDoc w;
  w.DNSConnectionString = cs;
  w.IndProgrammeRef = 1;
  return w.GenerateCPDDocument(text::from_utf8(kTemplate), text::from_utf8(out), u"", 0);
}

long peak_bytes(const std::u16string& cs, const std::string& out) {
  g_peak.store(g_live.load());
  long base = g_live.load();
  if (!generate(cs, out)) std::exit(1);
  return g_peak.load() - base;
}

void GenerateStatement(benchmark::State& state) {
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
  const std::string save = (dir / "statement.docx").string();
  for (auto _ : state)
    if (!generate(cs, save)) state.SkipWithError("generation failed");
  state.SetComplexityN(state.range(0));
  db::release_thread_pool();
  std::filesystem::remove_all(dir);
}
BENCHMARK(GenerateStatement)->RangeMultiplier(4)->Range(1, 1024)->Unit(benchmark::kMillisecond)->Complexity();

void measures() {
  pugi::set_memory_management_functions(xml_alloc, counted_free);
  // Both sides read and write their files in memory (tmpfs) where there is one, so that neither
  // waits for a disk the machine's other work keeps busy.
  const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
  const auto dir = base / ("brenmoor254-cpd-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string ours = (dir / "ours.docx").string(), theirs = (dir / "python-docx.docx").string();
  const std::u16string cs = make_database((dir / "site.db").string(), kCourses);

  // python-docx opens documents only, not templates: the same template saved as a document.
  const std::string template_docx = (dir / "template.docx").string();
  word::Document::from_template(kTemplate)->save_as(template_docx);
  PythonSide python(template_docx, theirs);

  auto m = bench::side_by_side(bench::timed([&] {
                                 if (!generate(cs, ours)) std::exit(1);
                               }),
                               bench::timed([&] { python.run(); }), {kRuns, 0.25});
  bench::report("CPD statement of 10 periods x 20 courses vs python-docx doing the same edits (how many times faster)",
                "WordDoc", m.a * 1e3, "python-docx", m.b * 1e3, "ms", bench::ratio_at_least(50), m.b / m.a);

  const std::u16string cs40 = make_database((dir / "site40.db").string(), 2 * kCourses);
  long at20 = peak_bytes(cs, ours), at40 = peak_bytes(cs40, ours);
  std::printf("CPD statement memory: peak %ld bytes for %d activities, %ld for %d: %ld bytes per activity\n", at20,
              kPeriods * kCourses, at40, 2 * kPeriods * kCourses, (at40 - at20) / (kPeriods * kCourses));

  db::release_thread_pool();
  std::filesystem::remove_all(dir);
}

}  // namespace

BRENMOOR254_BENCH_MAIN(measures)
