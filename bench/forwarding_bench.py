#!/usr/bin/env python3
"""Prints what the replaced-argument entries of libportico.so add to a call,
next to what the smallest hand-written replacing thunk adds.

Usage: bench/forwarding_bench.py [BUILD_DIR] [PROCESSES]   (default: build 12)

Runs portico_bench's ReplacedKind/* and ReplacedStream/* groups in several
processes and keeps, for each variant, the fastest repetition of all: on a
shared machine a whole process can run a step slower than another, for every
variant alike, so one process alone can show a gap that no code makes.
Target: each library entry costs what the minimal replacing thunk costs, a
plain forward plus one move: ratio 1.00, within the spread that the variants
show from run to run.
"""
import json
import os
import subprocess
import sys

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
PROCESSES = int(sys.argv[2]) if len(sys.argv) > 2 else 12
BENCH = os.path.join(BUILD, "bench", "portico_bench")
GROUPS = {"ReplacedKind": "cudaMemcpyFromSymbol, kind := 2 (register r8)",
          "ReplacedStream": "cudaMemcpy2DAsync, stream := 0 (stack slot)"}


def fastest_per_variant():
    best = {}
    for _ in range(PROCESSES):
        out = subprocess.run(
            [BENCH, "--benchmark_filter=^Replaced(Kind|Stream)/",
             "--benchmark_repetitions=5", "--benchmark_min_time=0.05",
             "--benchmark_enable_random_interleaving=true", "--benchmark_format=json"],
            check=True, capture_output=True, text=True).stdout
        for run in json.loads(out)["benchmarks"]:
            if run.get("run_type") != "iteration":
                continue
            name = run["run_name"]
            best[name] = min(best.get(name, float("inf")), run["cpu_time"])
    return best


def main():
    best = fastest_per_variant()
    for group, what in GROUPS.items():
        t = {name.split("/", 1)[1]: ns for name, ns in best.items() if name.startswith(group + "/")}
        print(f"{group}: {what}, fastest of {PROCESSES} processes x 5 repetitions")
        for variant in sorted(t, key=t.get):
            print(f"  {variant:24} {t[variant]:6.3f} ns  (+{t[variant] - t['direct']:.3f} over direct)")
        ratio = t["library_entry"] / t["minimal_replace_thunk"]
        print(f"  library entry / minimal replacing thunk: {ratio:.3f}   target: <= 1.00")
        print(f"  library entry - plain forward: {t['library_entry'] - t['plain_forward_thunk']:+.3f} ns"
              f"   minimal replace - plain forward: "
              f"{t['minimal_replace_thunk'] - t['plain_forward_thunk']:+.3f} ns")


if __name__ == "__main__":
    main()
