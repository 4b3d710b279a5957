#!/usr/bin/env python3
"""Keys by their time since the kernel's memory-access monitor last ran.

On a machine whose kernel runs DAMON (the thread kdamond.N samples which
pages are in use every so often), the keys typed soon after a sample can be
slower than the rest. This sorts the keys that bench/key-latency.sh -l kept
into four equal spans of the monitor's period, from its last run before each
key, and prints each editor's keys in each span: how many, their mean and
slowest latency.

    perf sched record -k CLOCK_MONOTONIC -C CPUS -o sched.data -- sleep S &
    bench/key-latency.sh -c CPUS -l keys.txt ...
    perf sched timehist -i sched.data > timehist.txt
    bench/key-phase.py timehist.txt keys.txt

The monitor's samples are its runs perf saw on CPUS (runs within 50 ms of
each other counted as one); its period is the median gap between samples
that follow each other within 1.5 times the shortest gap.
"""

import bisect
import statistics
import sys


def monitor_runs(timehist):
    starts = []
    with open(timehist, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            fields = line.split()
            if len(fields) < 6 or not fields[2].startswith("kdamond"):
                continue
            try:
                end, ran = float(fields[0]), float(fields[-1])
            except ValueError:
                continue
            starts.append(end - ran / 1000)
    # A sample can take the thread more than one turn on the processor: a
    # run within 50 ms of the one before belongs to the same sample.
    samples = []
    for start in sorted(starts):
        if not samples or start - samples[-1] > 0.05:
            samples.append(start)
    return samples


def p95(values):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(0.95 * len(ordered)))]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    starts = monitor_runs(sys.argv[1])
    gaps = [b - a for a, b in zip(starts, starts[1:]) if b > a]
    if not gaps:
        sys.exit("key-phase: no two runs of kdamond in " + sys.argv[1])
    shortest = min(gaps)
    period = statistics.median(g for g in gaps if g < 1.5 * shortest)
    spans = {}
    with open(sys.argv[2], encoding="utf-8") as keys:
        for line in keys:
            fields = line.split()
            if len(fields) < 4:
                continue
            editor, latency, sent = fields[0], float(fields[1]), float(fields[3])
            before = bisect.bisect_right(starts, sent) - 1
            if before < 0:
                continue
            since = (sent - starts[before]) % period
            span = min(int(4 * since / period), 3)
            spans.setdefault(editor, [[] for _ in range(4)])[span].append(latency)
    print(f"monitor period {period * 1000:.0f} ms, {len(starts)} samples seen")
    for editor, rows in spans.items():
        for span, latencies in enumerate(rows):
            low = span * period * 250
            high = (span + 1) * period * 250
            if latencies:
                print(f"{editor:<11} {low:4.0f}-{high:4.0f} ms after: keys={len(latencies):3d} "
                      f"mean={statistics.mean(latencies):.2f} p95={p95(latencies):.1f} max={max(latencies):.1f}")


if __name__ == "__main__":
    main()
