// cMD5's digest of a 1 MiB text against OpenSSL's MD5 of the same bytes (the low byte of each
// code unit), directly and late-bound, and the late-bound digest of a short text against the
// direct call. OpenSSL is only the yardstick here; the component does not use it. Run without
// arguments for the side-by-side measures; with --benchmark_... flags for the Google Benchmark
// registrations.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>

#include "frame/classes.h"
#include "reports/cMD5.h"
#include "side_by_side.h"

using namespace brenmoor254;

namespace {

const std::size_t kSize = 1u << 20;

// Mixed text: ASCII, Latin-1 and characters beyond it, so every code unit path is taken.
const std::u16string& message() {
  static const std::u16string m = [] {
    const std::u16string pattern = u"The quick brown fox, caf\u00E9 \u20AC 12 \u0141\u00F3d\u017A. ";
    std::u16string s;
    s.reserve(kSize);
    while (s.size() < kSize) s += pattern;
    s.resize(kSize);
    return s;
  }();
  return m;
}

const std::string& message_bytes() {
  static const std::string b = [] {
    std::string s;
    s.reserve(kSize);
    for (char16_t c : message()) s.push_back(static_cast<char>(c & 0xFF));
    return s;
  }();
  return b;
}

void openssl_md5(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr);
  bench::keep(digest);
}

void Md5_cMD5(benchmark::State& state) {
  for (auto _ : state) {
    std::u16string d = reports::cMD5::digest(message());
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}
BENCHMARK(Md5_cMD5)->Unit(benchmark::kMillisecond);

void Md5_cMD5_LateBound(benchmark::State& state) {
  reports::cMD5 md5;
  for (auto _ : state) {
    automation::Variant args[] = {automation::Variant(message())};
    automation::Variant d = md5.invoke(u"md5", args);
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}
BENCHMARK(Md5_cMD5_LateBound)->Unit(benchmark::kMillisecond);

void Md5_OpenSSL(benchmark::State& state) {
  for (auto _ : state) openssl_md5(message_bytes());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}
BENCHMARK(Md5_OpenSSL)->Unit(benchmark::kMillisecond);

void Md5Abc_LateBound(benchmark::State& state) {
  automation::ObjectRef md5 = frame::create_object(u"brenmoor254.cMD5");
  for (auto _ : state) {
    automation::Variant args[] = {automation::Variant(u"abc")};
    automation::Variant d = md5->invoke(u"md5", args);
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(Md5Abc_LateBound);

void Md5Abc_Direct(benchmark::State& state) {
  reports::cMD5 plain;
  for (auto _ : state) {
    std::u16string s = u"abc";
    std::u16string d = plain.md5(s);
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(Md5Abc_Direct);

// Throughput in MiB/s from seconds per 1 MiB.
double mib_per_s(double seconds) { return 1.0 / seconds; }

void measures() {
  const auto openssl = bench::timed([] { openssl_md5(message_bytes()); });

  auto direct = bench::side_by_side(bench::timed([] { bench::keep(reports::cMD5::digest(message())); }), openssl);
  bench::report("cMD5 digest of 1 MiB (direct C++ call) vs OpenSSL MD5, speed", "cMD5 direct", mib_per_s(direct.a),
                "OpenSSL", mib_per_s(direct.b), "MiB/s", bench::ratio_at_least(0.9));

  // A page hands a new text each call: the argument is built outside the clock, the call inside.
  automation::ObjectRef md5 = frame::create_object(u"brenmoor254.cMD5");
  auto late = bench::side_by_side(
      [&](std::size_t n) {
        double seconds = 0;
        for (std::size_t i = 0; i < n; ++i) {
          automation::Variant args[] = {automation::Variant(message())};
          const auto start = bench::Clock::now();
          bench::keep(md5->invoke(u"md5", args));
          seconds += std::chrono::duration<double>(bench::Clock::now() - start).count();
        }
        return seconds;
      },
      openssl);
  bench::report("late-bound cMD5.md5 of 1 MiB, a new argument each call, vs OpenSSL MD5, speed", "cMD5 late-bound",
                mib_per_s(late.a), "OpenSSL", mib_per_s(late.b), "MiB/s", bench::ratio_at_least(0.9));

  reports::cMD5 plain;
  auto abc = bench::side_by_side(bench::timed([&] {
                                   automation::Variant args[] = {automation::Variant(u"abc")};
                                   bench::keep(md5->invoke(u"md5", args));
                                 }),
                                 bench::timed([&] {
                                   std::u16string s = u"abc";
                                   bench::keep(plain.md5(s));
                                 }));
  bench::report("late-bound cMD5.md5(\"abc\") vs the direct C++ call", "late-bound", abc.a * 1e9, "direct",
                abc.b * 1e9, "ns", bench::ratio_at_most(1.2));
}

}  // namespace

BRENMOOR254_BENCH_MAIN(measures)
