#!/usr/bin/env python3
"""Prints how fast portico-check --source reads a tree of CUDA code, and what it finds.

Usage: bench/portico_check_source_bench.py [BUILD_DIR] [TREE] [RUNS]
       (default: build ../shared/corpus 5)
PORTICO_CHECK=PATH runs another build of the command.

Runs portico-check --source --json over TREE RUNS times and keeps the fastest
run: the call sites per verdict, the files walked, their bytes, the time and
the rate. Target: a 4 MB tree well under a second.
"""
import json
import os
import subprocess
import sys
import time

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
TREE = sys.argv[2] if len(sys.argv) > 2 else os.path.join("..", "shared", "corpus")
RUNS = int(sys.argv[3]) if len(sys.argv) > 3 else 5
CHECK = os.environ.get("PORTICO_CHECK") or os.path.join(BUILD, "forwarding", "check", "portico-check")
VERDICTS = ("forward", "redirect", "replace", "not-supported", "not-provided")


def run_once():
    start = time.perf_counter()
    result = subprocess.run([CHECK, "--source", "--json", TREE], capture_output=True)
    elapsed = time.perf_counter() - start
    if result.returncode not in (0, 1):
        sys.exit("portico-check failed: " + result.stderr.decode(errors="replace"))
    return elapsed, json.loads(result.stdout)


def main():
    if not os.access(CHECK, os.X_OK):
        sys.exit("no %s: build the portico-check target first" % CHECK)
    if not os.path.isdir(TREE):
        sys.exit("no tree %s" % TREE)
    best, document = None, None
    for _ in range(RUNS):
        elapsed, document = run_once()
        best = elapsed if best is None else min(best, elapsed)
    summary = document["summary"]
    size = sum(os.path.getsize(f["path"]) for f in document["files"])
    print("tree %s: %d files, %.1f MB, %d with kernels"
          % (os.path.normpath(TREE), summary["files"], size / 1e6, summary["files_with_kernels"]))
    print("call sites: %d (%s); %d calls of the sources' own names"
          % (summary["call_sites"], ", ".join("%d %s" % (summary[v], v) for v in VERDICTS),
             sum(n["calls"] for n in document["own_names"])))
    print("time, fastest of %d runs: %.3f s (%.0f MB/s); target: a 4 MB tree well under 1 s"
          % (RUNS, best, size / 1e6 / best))


if __name__ == "__main__":
    main()
