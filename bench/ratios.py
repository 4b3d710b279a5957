#!/usr/bin/env python3
"""Reads hostile_bench's JSON from standard input and prints, for each family,
the time at 1, 8 and 64 times the base size and the ratios 8x/1x and 64x/8x."""
import json
import sys

times = {}
for b in json.load(sys.stdin)["benchmarks"]:
    parts = [p for p in b["name"].split("/") if not p.startswith("min_time")]
    name, size = parts[0], parts[1]
    times.setdefault(name, {})[int(size)] = b["real_time"]
print(f"{'family':32} {'1x ms':>9} {'8x ms':>9} {'64x ms':>9} {'8x/1x':>7} {'64x/8x':>7}")
for name, t in times.items():
    print(f"{name:32} {t[1]:9.2f} {t[8]:9.2f} {t[64]:9.2f} {t[8] / t[1]:7.1f} {t[64] / t[8]:7.1f}")
