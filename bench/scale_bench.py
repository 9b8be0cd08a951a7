#!/usr/bin/env python3
"""regprune-check at the scale of a code base: one compile per run, every core.

Usage: bench/scale_bench.py [BUILD_DIR] [--quick]   (default: build)
Needs the Release-like build of regprune and regprune-check, cp, xargs and
the corpus of real CUDA code (REGPRUNE_BENCH_CORPUS, default ../shared/corpus
beside the repository). The tree workload is that
corpus copied into a temporary directory until it holds at least 20 MB and
1,000 files, checked with the thirteen porting rules of the shape workload
(porting_workload.SHAPE_RULES). Printed side by side, each with its target:
  - one job, report only, against regprune on the concatenation of the files;
  - the default jobs against one job (with the count of processors);
  - --write with the default jobs against a loop of one regprune per file run
    by xargs -P (the count of processors);
  - 2,000 files of one line, per file;
  - peak memory of the default jobs, and the processors busy (CPU time over
    wall time);
  - on a tree ten times as large (at least 200 MB and 10,000 files): one job
    against regprune on the concatenation, the default jobs against one job,
    peak memory (it must not grow with the tree), the processors busy;
  - regprune once per file over ~300 real files against cp once per file.
Times are the least of several runs; the machine may be shared.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import porting_workload
from porting_workload import spawn_seconds

ARGS = [a for a in sys.argv[1:] if not a.startswith("--")]
QUICK = "--quick" in sys.argv
BUILD = ARGS[0] if ARGS else "build"
REGPRUNE = os.path.abspath(os.path.join(BUILD, "rewriter", "regprune"))
CHECK = os.path.abspath(os.path.join(BUILD, "rewriter", "check", "regprune-check"))
CORPUS = porting_workload.corpus_root()
MB = 1 << 20
RUNS = 2 if QUICK else 5


def report(name, value, target, ok):
    print(f"{name:<68} {value:<34} {target:<10} {'ok' if ok else 'MISSED'}", flush=True)


def timed(argv, cwd=None, stdin=None):
    """Wall seconds, peak resident bytes and processor seconds of one run of `argv`."""
    start = time.perf_counter()
    process = subprocess.Popen(argv, cwd=cwd, stdin=stdin, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code < 0 or code > 1:
        sys.exit(f"{argv[0]} ended with {code}")
    return elapsed, usage.ru_maxrss * 1024, usage.ru_utime + usage.ru_stime


def least(argv, cwd=None, runs=RUNS):
    return min(timed(argv, cwd) for _ in range(runs))


def report_busy(name, run):
    elapsed, _, cpu = run
    report(f"processors busy (CPU time / wall time), {name}", f"{cpu / elapsed:.2f}",
           "(reported)", True)


def corpus_files():
    return porting_workload.corpus_files(CORPUS)


def make_tree(tree, files, copies):
    listed = []
    for copy in range(copies):
        for relative in files:
            target = os.path.join(tree, f"copy{copy}", relative)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(os.path.join(CORPUS, relative), target)
            listed.append(os.path.join(f"copy{copy}", relative))
    return listed


def tree_and_concatenation(work, name, least_files, least_bytes):
    """The corpus copied into work/NAME as often as it takes to hold at least
    `least_files` files and `least_bytes` bytes, and all of it in one file
    work/NAME.cu: (the corpus files, tree, listed files, concatenation,
    copies, bytes)."""
    files = corpus_files()
    size = sum(os.path.getsize(os.path.join(CORPUS, f)) for f in files)
    copies = max(-(-least_files // len(files)), -(-least_bytes // size))
    tree = os.path.join(work, name)
    listed = make_tree(tree, files, copies)
    whole = os.path.join(work, name + ".cu")
    with open(whole, "wb") as out:
        for relative in listed:
            with open(os.path.join(tree, relative), "rb") as f:
                out.write(f.read())
    return files, tree, listed, whole, copies, size * copies


def tree_figures(work, rules):
    files, tree, listed, whole, copies, total = tree_and_concatenation(work, "tree", 1000, 20 * MB)
    processors = len(os.sched_getaffinity(0))
    print(f"tree: {len(listed)} files, {total / MB:.1f} MB ({copies} copies of the corpus), "
          f"{len(porting_workload.SHAPE_RULES)} rules, {processors} processors")

    concatenated = least([REGPRUNE, whole, os.path.join(work, "whole.out"), rules])[0]
    one_job = least([CHECK, "-j", "1", rules, "."], cwd=tree)[0]
    default_run = least([CHECK, rules, "."], cwd=tree)
    default_jobs, peak = default_run[0], default_run[1]
    report("one job, report only, against regprune on the concatenation",
           f"{one_job / concatenated:.2f}x ({one_job:.2f} vs {concatenated:.2f} s)", "<= 1.5x",
           one_job <= 1.5 * concatenated)
    if processors >= 4:
        report(f"default jobs ({processors}) against one job",
               f"{default_jobs / one_job:.2f}x ({default_jobs:.2f} s)", "<= 0.4x",
               default_jobs <= 0.4 * one_job)
    else:
        report(f"default jobs ({processors}) against one job",
               f"{default_jobs / one_job:.2f}x ({default_jobs:.2f} s)", "(< 4 cpus)", True)
    report("peak memory, default jobs", f"{peak / MB:.1f} MB", "(reported)", True)
    report_busy("default jobs", default_run)

    def fresh():
        shutil.rmtree(tree)
        make_tree(tree, files, copies)
        os.sync()  # the copy's own writing back is no part of either run

    write_runs, loop_runs = [], []
    names = "\0".join(listed).encode() + b"\0"
    for _ in range(2 if QUICK else 3):
        fresh()
        write_runs.append(timed([CHECK, "--write", rules, "."], cwd=tree)[0])
        fresh()
        start = time.perf_counter()
        subprocess.run(["xargs", "-0", "-P", str(processors), "-I{}", REGPRUNE, "{}", "{}", rules],
                       input=names, cwd=tree, check=True)
        loop_runs.append(time.perf_counter() - start)
    write, loop = min(write_runs), min(loop_runs)
    report(f"--write, default jobs, against regprune per file by xargs -P {processors}",
           f"{write / loop:.2f}x ({write:.2f} vs {loop:.2f} s)", "<= 0.3x", write <= 0.3 * loop)


def large_tree_figures(work, rules):
    """The corpus repeated to ten times the tree above: memory must not grow with it."""
    _, tree, listed, whole, copies, total = tree_and_concatenation(work, "large", 10000, 200 * MB)
    processors = len(os.sched_getaffinity(0))
    print(f"large tree: {len(listed)} files, {total / MB:.1f} MB ({copies} copies)")
    runs = 2 if QUICK else 3
    concatenated = least([REGPRUNE, whole, os.path.join(work, "large.out"), rules], runs=runs)[0]
    os.remove(os.path.join(work, "large.out"))
    os.remove(whole)
    one_job = least([CHECK, "-j", "1", rules, "."], cwd=tree, runs=runs)[0]
    default_run = least([CHECK, rules, "."], cwd=tree, runs=runs)
    default_jobs, peak = default_run[0], default_run[1]
    report("large tree: one job against regprune on the concatenation",
           f"{one_job / concatenated:.2f}x ({one_job:.2f} vs {concatenated:.2f} s)", "<= 1.5x",
           one_job <= 1.5 * concatenated)
    ratio = f"{default_jobs / one_job:.2f}x ({default_jobs:.2f} s)"
    if processors >= 8:
        report(f"large tree: default jobs ({processors}) against one job", ratio, "<= 0.2x",
               default_jobs <= 0.2 * one_job)
    else:
        report(f"large tree: default jobs ({processors}) against one job", ratio, "(< 8 cpus)",
               True)
    report("large tree: peak memory, default jobs", f"{peak / MB:.1f} MB", "<= 64 MB",
           peak <= 64 * MB)
    report_busy("large tree, default jobs", default_run)
    shutil.rmtree(tree)


def one_line_figures(work, rules):
    tree = os.path.join(work, "one_line")
    os.mkdir(tree)
    count = 2000
    for i in range(count):
        with open(os.path.join(tree, f"f{i:04}.cu"), "w") as f:
            f.write("int x;\n")
    default_jobs = least([CHECK, rules, "."], cwd=tree)[0]
    one_job = least([CHECK, "-j", "1", rules, "."], cwd=tree)[0]
    report(f"{count} one-line files, default jobs, per file",
           f"{default_jobs / count * 1e3:.3f} ms (one job {one_job / count * 1e3:.3f} ms)",
           "<= 0.3 ms", default_jobs / count <= 0.3e-3)


def per_file_figure(work, rules):
    files = corpus_files()[:300]
    out = os.path.join(work, "per_file.out")
    # Each file's fastest of a few rounds, the two commands interleaved file
    # by file so that the machine's load falls on both alike.
    ours = [float("inf")] * len(files)
    cp = [float("inf")] * len(files)
    for _ in range(3 if QUICK else 5):
        for i, relative in enumerate(files):
            path = os.path.join(CORPUS, relative)
            ours[i] = min(ours[i], spawn_seconds([REGPRUNE, path, out, rules]))
            cp[i] = min(cp[i], spawn_seconds(["/bin/cp", path, out]))
    ratio = sum(ours) / sum(cp)
    report(f"regprune per file against cp per file, {len(files)} real files",
           f"{ratio:.2f}x ({sum(ours) / len(files) * 1e3:.2f} vs {sum(cp) / len(files) * 1e3:.2f} ms)",
           "<= 1.1x", ratio <= 1.1)


def main():
    for program in (REGPRUNE, CHECK):
        if not os.access(program, os.X_OK):
            sys.exit(f"no {program}: build it first")
    if not os.path.isdir(CORPUS):
        sys.exit(f"no corpus at {CORPUS}")
    with tempfile.TemporaryDirectory(prefix="scale-bench-") as work:
        rules, _ = porting_workload.write_shape_rules(work)
        tree_figures(work, rules)
        large_tree_figures(work, rules)
        one_line_figures(work, rules)
        per_file_figure(work, rules)


if __name__ == "__main__":
    main()
