// HtmlEncode of the longest text it takes (32,767 characters) against memcpy of the same bytes:
// mostly plain text, and text with a third of its characters needing an entity. Run without
// arguments for the side-by-side measures; with --benchmark_... flags for the Google Benchmark
// registrations.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "forms/html.h"
#include "side_by_side.h"

using namespace brenmoor254;

namespace {

constexpr std::size_t kLength = 32767;

// Plain ASCII words with one special character in every `every` characters on average.
std::u16string sample_text(unsigned every) {
  const char16_t specials[] = {u'&', u'<', u'>', u'"', u'\u00e9', u'\r', u'\n', u'\u20ac'};
  std::mt19937 rng(7);
  std::u16string s;
  s.reserve(kLength);
  while (s.size() < kLength) {
    if (rng() % every == 0) s.push_back(specials[rng() % 8]);
    else s.push_back(static_cast<char16_t>(rng() % 6 == 0 ? u' ' : u'a' + rng() % 26));
  }
  return s;
}

void HtmlEncodePlain(benchmark::State& state) {
  const std::u16string s = sample_text(200);
  for (auto _ : state) benchmark::DoNotOptimize(forms::HtmlEncode(s));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size() * 2));
}
BENCHMARK(HtmlEncodePlain);

void HtmlEncodeThirdSpecial(benchmark::State& state) {
  const std::u16string s = sample_text(3);
  for (auto _ : state) benchmark::DoNotOptimize(forms::HtmlEncode(s));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size() * 2));
}
BENCHMARK(HtmlEncodeThirdSpecial);

// Densities between the two measures, where a text goes in and out of the dense loops.
void HtmlEncodeSpecialEvery(benchmark::State& state) {
  const std::u16string s = sample_text(static_cast<unsigned>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(forms::HtmlEncode(s));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size() * 2));
}
BENCHMARK(HtmlEncodeSpecialEvery)->Arg(8)->Arg(16)->Arg(32)->Arg(64);

// Speed of HtmlEncode relative to memcpy of the text's bytes into a buffer that exists already.
void measure(const char* measure, const std::u16string& s, double goal) {
  std::vector<char16_t> buffer(s.size());
  const double bytes = static_cast<double>(s.size() * 2) / (1 << 20);
  auto m = bench::side_by_side(bench::timed([&] { bench::keep(forms::HtmlEncode(s)); }), bench::timed([&] {
                                 std::memcpy(buffer.data(), s.data(), s.size() * 2);
                                 bench::keep(buffer.data());
                               }));
  bench::report(measure, "HtmlEncode", bytes / m.a, "memcpy", bytes / m.b, "MiB/s", bench::ratio_at_least(goal));
}

void measures() {
  measure("HtmlEncode of 32,767 mostly plain characters vs memcpy of the same bytes, speed", sample_text(200), 0.3);
  measure("HtmlEncode of 32,767 characters, a third of them special, vs memcpy of the same bytes, speed",
          sample_text(3), 0.1);
}

}  // namespace

BRENMOOR254_BENCH_MAIN(measures)
