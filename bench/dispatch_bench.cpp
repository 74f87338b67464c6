// A late-bound call (registry object, member by name, variant arguments by reference) against the
// direct C++ call of the same member. Run without arguments for the side-by-side measures; with
// --benchmark_... flags for the Google Benchmark registrations.
#include <benchmark/benchmark.h>

#include "side_by_side.h"
#include "frame/classes.h"
#include "frame/helper.h"

using namespace brenmoor254;
using automation::Variant;

static void LateBound(benchmark::State& state) {
  automation::ObjectRef h = frame::create_object(u"brenmoor254.Helper");
  for (auto _ : state) {
    Variant args[] = {Variant(u"O'Brien's")};
    Variant r = h->invoke(u"returnSQLFriendlyString", args);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(LateBound);

static void Direct(benchmark::State& state) {
  frame::Helper h;
  for (auto _ : state) {
    std::u16string r = h.returnSQLFriendlyString(u"O'Brien's");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(Direct);

namespace {

void measures() {
  // Both sides build their argument from the literal each call, as a page and a C++ caller do.
  automation::ObjectRef late = frame::create_object(u"brenmoor254.Helper");
  frame::Helper direct;
  const auto m = bench::side_by_side(bench::timed([&] {
                                       Variant args[] = {Variant(u"O'Brien's")};
                                       bench::keep(late->invoke(u"returnSQLFriendlyString", args));
                                     }),
                                     bench::timed([&] { bench::keep(direct.returnSQLFriendlyString(u"O'Brien's")); }));
  bench::report("late-bound Helper.returnSQLFriendlyString vs the direct C++ call", "late-bound", m.a * 1e9, "direct",
                m.b * 1e9, "ns", bench::ratio_at_most(2.0));
}

}  // namespace

BRENMOOR254_BENCH_MAIN(measures)
