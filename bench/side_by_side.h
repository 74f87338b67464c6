#pragma once
// Two sides of one measure timed alternately in one process (A, B, A, B, ...), each sample a batch
// of calls long enough for the clock, the result the median time per call of each side over the
// repetitions; and the one result line that `make bench` gathers into its table:
//
//   BENCH_RESULT {"measure": ..., "a": ..., "a_value": ..., "b": ..., "b_value": ..., "unit": ...,
//                 "ratio": ..., "goal": ..., "met": ...}
//
// A side is a function that runs n calls and returns the seconds they took, so that work a page
// would do anyway (building a fresh argument, say) can stay outside the clock; timed() makes one
// from a plain callable.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

namespace brenmoor254::bench {

using Clock = std::chrono::steady_clock;
using Side = std::function<double(std::size_t n)>;

// A side that times n calls of fn as one batch.
template <class Fn>
Side timed(Fn fn) {
  return [fn](std::size_t n) mutable {
    const auto start = Clock::now();
    for (std::size_t i = 0; i < n; ++i) fn();
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
}

// Keeps the compiler from dropping a result nobody reads.
template <class T>
inline void keep(T const& value) {
  asm volatile("" : : "r,m"(value) : "memory");
}

struct Options {
  int repetitions = 9;           // samples of each side; the median is taken (at least 5)
  double sample_seconds = 0.02;  // the length a sample's batch is grown to
};

struct Medians {
  double a = 0;  // seconds per call
  double b = 0;
};

namespace detail {

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The batch size that makes one sample last about `seconds`.
inline std::size_t calibrate(Side& side, double seconds) {
  std::size_t n = 1;
  while (true) {
    const double t = side(n);
    if (t >= seconds || n >= (std::size_t{1} << 30)) return n;
    const double grow = t <= 0 ? 10.0 : std::min(10.0, std::max(1.5, 1.2 * seconds / t));
    n = static_cast<std::size_t>(static_cast<double>(n) * grow) + 1;
  }
}

}  // namespace detail

inline Medians side_by_side(Side a, Side b, Options o = {}) {
  o.repetitions = std::max(o.repetitions, 5);
  const std::size_t na = detail::calibrate(a, o.sample_seconds);
  const std::size_t nb = detail::calibrate(b, o.sample_seconds);
  std::vector<double> ta, tb;
  for (int r = 0; r < o.repetitions; ++r) {
    ta.push_back(a(na) / static_cast<double>(na));
    tb.push_back(b(nb) / static_cast<double>(nb));
  }
  return {detail::median(ta), detail::median(tb)};
}

// How a measure's goal is judged.
enum class GoalOn { Ratio, AValue };
enum class Bound { AtLeast, AtMost, Below };

struct Goal {
  GoalOn on = GoalOn::Ratio;
  Bound bound = Bound::AtMost;
  double value = 0;
  std::string also;         // a further condition, in words ("0 failures")
  bool also_holds = true;   // whether it held

  // The same goal with a further condition that must hold too.
  Goal and_also(std::string what, bool holds) const {
    Goal g = *this;
    g.also = std::move(what);
    g.also_holds = holds;
    return g;
  }

  bool met(double a_value, double ratio) const {
    if (!also_holds) return false;
    const double x = on == GoalOn::Ratio ? ratio : a_value;
    switch (bound) {
      case Bound::AtLeast: return x >= value;
      case Bound::AtMost: return x <= value;
      case Bound::Below: return x < value;
    }
    return false;
  }
  std::string text(std::string_view unit) const {
    char num[32];
    std::snprintf(num, sizeof num, "%g", value);
    const char* op = bound == Bound::AtLeast ? ">= " : bound == Bound::AtMost ? "<= " : "< ";
    std::string t = on == GoalOn::Ratio ? std::string(op) + num : std::string("a ") + op + num + " " + std::string(unit);
    return also.empty() ? t : t + ", " + also;
  }
};

inline Goal goal(GoalOn on, Bound bound, double v) {
  Goal g;
  g.on = on;
  g.bound = bound;
  g.value = v;
  return g;
}
inline Goal ratio_at_least(double v) { return goal(GoalOn::Ratio, Bound::AtLeast, v); }
inline Goal ratio_at_most(double v) { return goal(GoalOn::Ratio, Bound::AtMost, v); }
inline Goal a_below(double v) { return goal(GoalOn::AValue, Bound::Below, v); }

namespace detail {

inline std::string json_text(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\', out += c;
    else if (static_cast<unsigned char>(c) < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(c));
      out += esc;
    } else out += c;
  }
  return out + "\"";
}

inline std::string json_number(double x) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.4g", x);
  return buf;
}

}  // namespace detail

// Prints the result line; ratio is a_value / b_value unless the caller says otherwise.
inline bool report(std::string_view measure, std::string_view a, double a_value, std::string_view b, double b_value,
                   std::string_view unit, const Goal& goal, double ratio) {
  const bool met = goal.met(a_value, ratio);
  std::printf("BENCH_RESULT {\"measure\": %s, \"a\": %s, \"a_value\": %s, \"b\": %s, \"b_value\": %s, \"unit\": %s, "
              "\"ratio\": %s, \"goal\": %s, \"met\": %s}\n",
              detail::json_text(measure).c_str(), detail::json_text(a).c_str(), detail::json_number(a_value).c_str(),
              detail::json_text(b).c_str(), detail::json_number(b_value).c_str(), detail::json_text(unit).c_str(),
              detail::json_number(ratio).c_str(), detail::json_text(goal.text(unit)).c_str(), met ? "true" : "false");
  std::fflush(stdout);
  return met;
}

inline bool report(std::string_view measure, std::string_view a, double a_value, std::string_view b, double b_value,
                   std::string_view unit, const Goal& goal) {
  return report(measure, a, a_value, b, b_value, unit, goal, b_value == 0 ? 0 : a_value / b_value);
}

}  // namespace brenmoor254::bench

namespace brenmoor254::bench {

// Whether the command line asks for the program's Google Benchmark registrations (any
// --benchmark_... flag) instead of its side-by-side measures.
inline bool google_requested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]).substr(0, 12) == "--benchmark_") return true;
  return false;
}

}  // namespace brenmoor254::bench

// The main of a bench program (which includes <benchmark/benchmark.h>): its side-by-side measures,
// or with --benchmark_... flags its Google Benchmark registrations.
#define BRENMOOR254_BENCH_MAIN(measures)                               \
  int main(int argc, char** argv) {                                    \
    if (::brenmoor254::bench::google_requested(argc, argv)) {          \
      ::benchmark::Initialize(&argc, argv);                            \
      ::benchmark::RunSpecifiedBenchmarks();                           \
      return 0;                                                        \
    }                                                                  \
    measures();                                                        \
    return 0;                                                          \
  }
