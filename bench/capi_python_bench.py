"""A late-bound call from a Python page through the package, next to the direct C++ call (in this
same process, from a small library of the loop) and to the same call made with ctypes straight on
the C interface. Sides alternate in blocks of calls; the medians of the blocks' per-call times are
compared. Prints the shared bench result lines."""

import argparse
import ctypes
import json
import statistics
import sys
import time

REPETITIONS = 9
CALLS = 20000


def result_line(measure, a, a_value, b, b_value, goal):
    ratio = a_value / b_value
    print("BENCH_RESULT " + json.dumps({"measure": measure, "a": a, "a_value": round(a_value, 1), "b": b,
                                        "b_value": round(b_value, 1), "unit": "ns", "ratio": round(ratio, 3),
                                        "goal": "<= %g" % goal, "met": ratio <= goal}), flush=True)


def alternate(a, b):
    a(), b()  # warm both up
    sa, sb = [], []
    for _ in range(REPETITIONS):
        sa.append(a())
        sb.append(b())
    return statistics.median(sa), statistics.median(sb)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--direct", required=True)
    args = parser.parse_args()
    sys.path.insert(0, args.source + "/python")
    import brenmoor254
    from brenmoor254 import _native
    brenmoor254.use_library(args.library)
    direct_lib = ctypes.CDLL(args.direct)
    direct_lib.brenmoor254_bench_direct_ns.restype = ctypes.c_double
    direct_lib.brenmoor254_bench_direct_ns.argtypes = [ctypes.c_int]

    helper = brenmoor254.CreateObject("brenmoor254.Helper")
    lib = _native.lib()

    def package():
        start = time.perf_counter_ns()
        for _ in range(CALLS):
            helper.returnSQLFriendlyString("O'Brien's")
        return (time.perf_counter_ns() - start) / CALLS

    def raw():
        name, data = b"returnSQLFriendlyString", "O'Brien's".encode()
        start = time.perf_counter_ns()
        for _ in range(CALLS):
            v = (_native.Variant * 2)()
            lib.brenmoor254_variant_set_string(ctypes.byref(v[0]), data, len(data))
            lib.brenmoor254_invoke(helper._handle, name, 1, v, 1, ctypes.byref(v[1]), None)
            ctypes.string_at(v[1].value.string.data, v[1].value.string.length).decode()
            lib.brenmoor254_variant_clear_array(v, 2)
        return (time.perf_counter_ns() - start) / CALLS

    def direct():
        return direct_lib.brenmoor254_bench_direct_ns(CALLS)

    # ctypes itself costs some 70 direct calls here; the package may add no more than that again.
    a, b = alternate(package, direct)
    result_line("late-bound Helper.returnSQLFriendlyString from Python through the package vs the direct C++ call",
                "Python package", a, "direct C++", b, 150)
    a, b = alternate(package, raw)
    result_line("late-bound Helper.returnSQLFriendlyString from Python through the package vs ctypes on the "
                "C interface", "Python package", a, "ctypes", b, 2)


if __name__ == "__main__":
    main()
