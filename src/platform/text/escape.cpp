#include "platform/text/escape.h"

#include <atomic>
#include <string>

namespace brenmoor254::text::escape {

namespace {

Loops detect() {
#if BRENMOOR254_ESCAPE_X86
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
      __builtin_cpu_supports("avx512vbmi2"))
    return Loops::Avx512;
  return __builtin_cpu_supports("avx2") ? Loops::Avx2 : Loops::Sse2;
#else
  return Loops::Scalar;
#endif
}

std::atomic<Loops>& in_use() {
  static std::atomic<Loops> loops{detect()};
  return loops;
}

}  // namespace

Loops best_loops() {
  static const Loops best = detect();
  return best;
}

// Loops are ordered widest first, so a wider request than the processor has gets the best one.
void use_loops(Loops loops) { in_use().store(loops < best_loops() ? best_loops() : loops, std::memory_order_relaxed); }

Loops loops_in_use() { return in_use().load(std::memory_order_relaxed); }

std::u16string filled(std::size_t capacity, Fill fill, void* state) {
  std::u16string out;
  std::size_t kept = 0;
  while (true) {
    std::size_t more = 0;
#if defined(__cpp_lib_string_resize_and_overwrite)
    // The buffer is handed over as it is: what fill does not write is never read.
    out.resize_and_overwrite(capacity, [&](char16_t* p, std::size_t size) {
      kept = fill(state, p, size, kept, more);
      return kept;
    });
#else
    out.resize(capacity);
    kept = fill(state, out.data(), capacity, kept, more);
    out.resize(kept);
#endif
    if (more == 0) return out;
    capacity = kept + more;
  }
}

}  // namespace brenmoor254::text::escape
