// cMD5's digest of a 1 MiB text against OpenSSL's MD5 of the same bytes (the low byte of each
// code unit). OpenSSL is only the yardstick here; the component does not use it.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>

#include "frame/classes.h"
#include "reports/cMD5.h"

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
  const std::string& bytes = message_bytes();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  for (auto _ : state) {
    EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}
BENCHMARK(Md5_OpenSSL)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
