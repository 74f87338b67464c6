#!/usr/bin/env python3
"""Reads the output of the bench programs (files named on the command line; or standard input,
which it passes through) and ends with one table of their BENCH_RESULT lines: measure, both sides, ratio,
goal, met or not. Exits 1 when a result line cannot be read."""
import json
import sys

PREFIX = "BENCH_RESULT "


def number(x):
    return "%.3g" % x if isinstance(x, (int, float)) else str(x)


def main(paths):
    streams = [open(p, encoding="utf-8", errors="replace") for p in paths] or [sys.stdin]
    results, bad = [], 0
    for stream in streams:
        for line in stream:
            if stream is sys.stdin:
                sys.stdout.write(line)
            if not line.startswith(PREFIX):
                continue
            try:
                results.append(json.loads(line[len(PREFIX):]))
            except json.JSONDecodeError as e:
                print("bench_table: unreadable result line (%s): %s" % (e, line.strip()), file=sys.stderr)
                bad += 1
    rows = [("measure", "A", "B", "ratio", "goal", "met")]
    for r in results:
        unit = r.get("unit", "")
        rows.append((r["measure"],
                     "%s: %s %s" % (r["a"], number(r["a_value"]), unit),
                     "%s: %s %s" % (r["b"], number(r["b_value"]), unit),
                     number(r["ratio"]),
                     r["goal"],
                     "met" if r["met"] else "NOT MET"))
    print()
    print("| " + " | ".join(rows[0]) + " |")
    print("|" + "|".join("---" for _ in rows[0]) + "|")
    for row in rows[1:]:
        print("| " + " | ".join(c.replace("|", "\\|") for c in row) + " |")
    met = sum(1 for r in results if r["met"])
    print()
    print("%d of %d goals met" % (met, len(results)))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
