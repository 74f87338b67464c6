// A late-bound call (registry object, member by name, variant arguments by reference) against the
// direct C++ call of the same member.
#include <benchmark/benchmark.h>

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

BENCHMARK_MAIN();
