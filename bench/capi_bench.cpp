// A late-bound call through the C interface, next to the direct C++ call and the late-bound C++ call
// of the same member (Helper.returnSQLFriendlyString, as the dispatch bench). Both sides of each
// measure run alternating in this one process, in blocks of calls, and the medians of the blocks'
// per-call times are compared. The call from Python is measured by capi_python_bench.py.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "brenmoor254/brenmoor254.h"
#include "frame/classes.h"
#include "frame/helper.h"

using namespace brenmoor254;
using automation::Variant;

namespace {

constexpr int kRepetitions = 9;  // blocks per side; medians of these
constexpr int kCalls = 20000;    // calls per block

template <class T>
void keep(const T& value) {
  asm volatile("" : : "g"(&value) : "memory");
}

double per_call_ns(const std::function<void()>& block) {
  auto start = std::chrono::steady_clock::now();
  block();
  auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(end - start).count() / kCalls;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Sides {
  double a, b;
};

// Runs the two sides alternating, kRepetitions blocks each.
Sides alternate(const std::function<double()>& a, const std::function<double()>& b) {
  std::vector<double> as, bs;
  a();  // warm both up once
  b();
  for (int i = 0; i < kRepetitions; ++i) {
    as.push_back(a());
    bs.push_back(b());
  }
  return {median(as), median(bs)};
}

void result_line(const char* measure, const char* a, const char* b, Sides s, double goal, const char* goal_text) {
  const double ratio = s.a / s.b;
  std::printf(
      "BENCH_RESULT {\"measure\": \"%s\", \"a\": \"%s\", \"a_value\": %.4g, \"b\": \"%s\", \"b_value\": %.4g, "
      "\"unit\": \"ns\", \"ratio\": %.3g, \"goal\": \"%s\", \"met\": %s}\n",
      measure, a, s.a, b, s.b, ratio, goal_text, ratio <= goal ? "true" : "false");
  std::fflush(stdout);
}

double direct_block() {
  frame::Helper h;
  return per_call_ns([&] {
    for (int i = 0; i < kCalls; ++i) {
      std::u16string r = h.returnSQLFriendlyString(u"O'Brien's");
      keep(r);
    }
  });
}

double late_bound_block(const automation::ObjectRef& h) {
  return per_call_ns([&] {
    for (int i = 0; i < kCalls; ++i) {
      Variant args[] = {Variant(u"O'Brien's")};
      Variant r = h->invoke(u"returnSQLFriendlyString", args);
      keep(r);
    }
  });
}

// As a C page calls it: the argument made, the call, the result read and both cleared.
double c_interface_block(brenmoor254_object h) {
  return per_call_ns([&] {
    static const char text[] = "O'Brien's";
    for (int i = 0; i < kCalls; ++i) {
      brenmoor254_variant arg, result;
      brenmoor254_variant_init(&arg);
      brenmoor254_variant_init(&result);
      brenmoor254_variant_set_string(&arg, text, sizeof text - 1);
      if (brenmoor254_invoke(h, "returnSQLFriendlyString", BRENMOOR254_METHOD, &arg, 1, &result, nullptr) != 0)
        std::abort();
      keep(result.value.string.data[0]);
      brenmoor254_variant_clear(&arg);
      brenmoor254_variant_clear(&result);
    }
  });
}

}  // namespace

int main() {
  automation::ObjectRef late = frame::create_object(u"brenmoor254.Helper");
  brenmoor254_object h = 0;
  if (brenmoor254_create("brenmoor254.Helper", &h, nullptr) != 0) return 1;

  result_line("late-bound Helper.returnSQLFriendlyString through the C interface vs the direct C++ call",
              "C interface", "direct C++", alternate([&] { return c_interface_block(h); }, direct_block), 4.0,
              "<= 4");
  result_line("late-bound Helper.returnSQLFriendlyString through the C interface vs the same late-bound call in C++",
              "C interface", "late-bound C++", alternate([&] { return c_interface_block(h); },
                                                        [&] { return late_bound_block(late); }),
              1.5, "<= 1.5");
  brenmoor254_release(h);
  return 0;
}
