#include "platform/text/escape.h"

#include <atomic>

namespace brenmoor254::text::escape {

namespace {

Loops detect() {
#if BRENMOOR254_ESCAPE_X86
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

}  // namespace brenmoor254::text::escape
