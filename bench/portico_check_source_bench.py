#!/usr/bin/env python3
"""Prints how fast portico-check --source reads a tree of CUDA code, and what it finds.

Usage: bench/portico_check_source_bench.py [BUILD_DIR] [TREE] [RUNS]
       (default: build, the corpus of real CUDA code, 5)
PORTICO_CHECK=PATH runs another build of the command; the corpus is
REGPRUNE_BENCH_CORPUS, else ../shared/corpus beside the repository. CUDA_INCLUDE
names the CUDA headers (default /usr/local/cuda/include).

Runs portico-check --source --json over TREE RUNS times and keeps the fastest
run: the call sites per verdict, the files walked, their bytes, the time and
the rate. Target: a 4 MB tree well under a second.

Then the false alarms: every not-provided site is looked at in its file, and
one whose written name is not a function the CUDA headers declare, or that
does not stand there followed by "(", is not a call of a CUDA name the build
would import. Target: 0, each remaining one listed.
"""
import json
import os
import re
import subprocess
import sys
import time

from porting_workload import corpus_root

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
TREE = sys.argv[2] if len(sys.argv) > 2 else corpus_root()
RUNS = int(sys.argv[3]) if len(sys.argv) > 3 else 5
CHECK = os.environ.get("PORTICO_CHECK") or os.path.join(BUILD, "forwarding", "check", "portico-check")
INCLUDE = os.environ.get("CUDA_INCLUDE") or "/usr/local/cuda/include"
VERDICTS = ("forward", "redirect", "replace", "not-supported", "not-provided")
# The headers that declare the runtime and driver APIs, read here on their
# own rather than through the command's generated table.
API_HEADERS = ("cuda_runtime_api.h", "cuda.h", "cudaGL.h", "cudaVDPAU.h", "cudaEGL.h",
               "cuda_gl_interop.h", "cuda_egl_interop.h", "cuda_vdpau_interop.h",
               "cuda_profiler_api.h", "cudaProfiler.h")


def run_once():
    start = time.perf_counter()
    result = subprocess.run([CHECK, "--source", "--json", TREE], capture_output=True)
    elapsed = time.perf_counter() - start
    if result.returncode not in (0, 1):
        sys.exit("portico-check failed: " + result.stderr.decode(errors="replace"))
    return elapsed, json.loads(result.stdout)


def declared_names():
    """The functions the CUDA headers declare; None without the headers."""
    names = set()
    for header in API_HEADERS:
        path = os.path.join(INCLUDE, header)
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            names.update(re.findall(r"\b(?:CUDARTAPI|CUDAAPI)\s+(cu\w+)\s*\(", f.read()))
    return names or None


def false_alarms(document, declared):
    """The not-provided sites that are no call of a declared CUDA name."""
    lines_of = {}
    remaining = []
    for file in document["files"]:
        for call in file["calls"]:
            if call["verdict"] != "not-provided":
                continue
            if file["path"] not in lines_of:
                with open(file["path"], "rb") as f:
                    lines_of[file["path"]] = f.read().decode("utf-8", "replace").split("\n")
            line = lines_of[file["path"]][call["line"] - 1]
            at = line[call["column"] - 1:]
            stands = re.match(re.escape(call["name"]) + r"\s*(<[^;]*>\s*)?(\(|$)", at)
            if not stands or (declared is not None and call["name"] not in declared):
                remaining.append("%s:%d:%d: %s (as %s): %s" % (
                    file["path"], call["line"], call["column"], call["name"],
                    call["imported_as"], line.strip()))
    return remaining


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
    print("tree %s: %d files, %.1f MB, %d with kernels, %d .cu files registered"
          % (os.path.normpath(TREE), summary["files"], size / 1e6, summary["files_with_kernels"],
             summary["registering_files"]))
    print("call sites: %d (%s)"
          % (summary["call_sites"], ", ".join("%d %s" % (summary[v], v) for v in VERDICTS)))
    for key, what in (("own_names", "the sources' own names"),
                      ("not_cuda_names", "names not CUDA's"),
                      ("inline_names", "header-only functions calling no API"),
                      ("device_names", "functions for device code only")):
        names = document[key]
        print("calls counted apart, of %s: %d (%s)" % (
            what, sum(n["calls"] for n in names),
            ", ".join("%s %d" % (n["name"], n["calls"]) for n in names[:8])
            + (", ..." if len(names) > 8 else "")))
    declared = declared_names()
    remaining = false_alarms(document, declared)
    print("not-provided sites that are no call of a CUDA name the build imports: %d; target 0%s"
          % (len(remaining), "" if declared else " (no CUDA headers: positions checked only)"))
    for site in remaining:
        print("  " + site)
    print("time, fastest of %d runs: %.3f s (%.0f MB/s); target: a 4 MB tree well under 1 s"
          % (RUNS, best, size / 1e6 / best))


if __name__ == "__main__":
    main()
