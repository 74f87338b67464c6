// The direct C++ call of Helper.returnSQLFriendlyString in a loop, for the Python bench to run
// beside its calls through the package in the same process.
#include <chrono>
#include <string>

#include "frame/helper.h"

extern "C" double brenmoor254_bench_direct_ns(int calls) {
  brenmoor254::frame::Helper h;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) {
    std::u16string r = h.returnSQLFriendlyString(u"O'Brien's");
    asm volatile("" : : "g"(&r) : "memory");
  }
  auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(end - start).count() / calls;
}
