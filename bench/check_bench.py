#!/usr/bin/env python3
"""Measures regprune-check and prints each figure next to its target.

Usage: bench/check_bench.py [BUILD_DIR] [--quick]   (default: build)
Needs the Release-like build of regprune and regprune-check. Figures:
  - peak memory on 64 MB with a cut every 3 bytes (target: at most twice the
    input and 32 MB), regprune's beside it;
  - 100,000 rules against regprune on the same rule file (target: at most 5x);
  - the recording of spans and cuts: a file of 6 million selected spans,
    regprune-check --name-only against regprune, in processor time and (on
    a tenth of it) in instructions (target: at most 1.2x);
  - a tree of about 2,000 real CUDA files (the corpus: REGPRUNE_BENCH_CORPUS,
    default ../shared/corpus beside the repository; copied as often as needed
    into a temporary directory) in one process,
    with --diff and with --write, against a loop of one regprune process per
    file (target: at most 0.25x the loop's time); time and peak memory.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import porting_workload

ARGS = [a for a in sys.argv[1:] if not a.startswith("--")]
QUICK = "--quick" in sys.argv
BUILD = ARGS[0] if ARGS else "build"
REGPRUNE = os.path.abspath(os.path.join(BUILD, "rewriter", "regprune"))
CHECK = os.path.abspath(os.path.join(BUILD, "rewriter", "check", "regprune-check"))
CORPUS = porting_workload.corpus_root()
MB = 1 << 20

# Porting rules of the kind a tree is ported with: the shipped ones and two
# more. On the corpus they change about one file in five, as a porting pass
# over a real tree does; the more files change, the more the run is bound by
# the writes (and their syncs), which cost the same in both ways of running.
TREE_RULES = r"""match:
  - expstr: '<<<[^<>;]*>>>'
    group_remove: ['^<<<(?:[^,()]|\([^()]*\))*,(?:[^,()]|\([^()]*\))*(,\s*0\s*(?:,(?:[^,()]|\([^()]*\))*)?)>>>$']
  - expstr: 'cudaMemcpyAsync\s*\((?:[^;()]|\((?:[^()]|\([^()]*\))*\))*\)'
    group_remove: ['^cudaMemcpy(Async)\s*\((?:(?:[^,()]|\([^()]*\))*,){3}(?:[^,()]|\([^()]*\))*(,(?:[^,()]|\([^()]*\))*)?\)$']
  - expstr: '\b__restrict__\b\s*'
    group_remove: ['(__restrict__\s*)']
  - expstr: 'cudaStreamCreateWithFlags\([^;]*\);'
    group_remove: ['cudaStreamCreate(WithFlags)', '(,\s*cudaStream\w+)\)']
"""


def run(command, stdout=subprocess.DEVNULL, cwd=None):
    """Runs `command`; its wall time in seconds and peak memory in bytes."""
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=stdout, stderr=subprocess.DEVNULL, cwd=cwd)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.monotonic() - start
    code = os.waitstatus_to_exitcode(status)
    if code < 0 or code > 2:
        sys.exit("%s ended with %d" % (command[0], code))
    return elapsed, usage.ru_maxrss * 1024


def best(times, f):
    return min(f() for _ in range(times))


def verdict(ok):
    return "ok" if ok else "MISSED"


def dense_cut_memory(work):
    size = (16 if QUICK else 64) * MB
    text = os.path.join(work, "dense.cu")
    with open(text, "w") as out:
        line = "ab," * 1000 + "\n"
        written = 0
        while written < size:
            out.write(line)
            written += len(line)
    rules = os.path.join(work, "dense.yaml")
    with open(rules, "w") as out:
        out.write("match:\n  - expstr: '[^\\n]+'\n    group_remove: ['(,)']\n")
    _, check = run([CHECK, "--json", rules, text])
    _, regprune = run([REGPRUNE, text, os.path.join(work, "dense.out"), rules])
    target = 2 * written + 32 * MB
    print("dense cuts, %d MB, a cut every 3 bytes: regprune-check %.0f MB (target <= %.0f MB) %s;"
          " regprune %.0f MB" % (written // MB, check / MB, target / MB, verdict(check <= target),
                                  regprune / MB))


def many_rules(work):
    count = 20000 if QUICK else 100000
    rules = os.path.join(work, "many.yaml")
    with open(rules, "w") as out:
        out.write("match:\n")
        for i in range(count):
            out.write("  - expstr: 'call%d\\('\n    group_remove: ['(, *arg%d)']\n    note: %d\n"
                      % (i, i, i))
    text = os.path.join(work, "small.cu")
    with open(text, "w") as out:
        out.write("int main() { call7(x, arg7); call99(y); }\n")
    check = best(3, lambda: run([CHECK, rules, text])[0])
    regprune = best(3, lambda: run([REGPRUNE, text, os.path.join(work, "small.out"), rules])[0])
    ratio = check / regprune
    print("%d rules: regprune-check %.2f s, regprune %.2f s: %.1fx (target <= 5x) %s"
          % (count, check, regprune, ratio, verdict(ratio <= 5)))


def cpu_seconds(command):
    """The processor time `command` takes, its own and the kernel's for it:
    less swayed by other work on a shared machine than its wall time."""
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed" % command[0])
    return usage.ru_utime + usage.ru_stime


def instructions(command):
    """Instructions `command` executes (callgrind); None without valgrind."""
    if not shutil.which("valgrind"):
        return None
    with tempfile.NamedTemporaryFile() as out:
        run = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out.name]
                             + command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             text=True)
    found = [line for line in run.stderr.splitlines() if "Collected :" in line]
    return int(found[-1].split()[-1]) if found else None


def many_spans(work):
    """The recording of spans and cuts: regprune-check against regprune on
    one file of millions of selected spans, two passes each, half of the
    spans cut."""
    lines = 1000000 if QUICK else 3000000
    text = os.path.join(work, "spans.cu")
    with open(text, "w") as out:
        out.write("f(a, 1) g(b) x;\n" * lines)
    rules = os.path.join(work, "spans.yaml")
    with open(rules, "w") as out:
        out.write("match:\n  - expstr: '[fg]\\([^)]*\\)'\n"
                  "    group_remove: ['(,\\s*\\d+)', '(zz)']\n")
    output = os.path.join(work, "spans.out")
    runs = 3 if QUICK else 5
    check = regprune = float("inf")
    for _ in range(runs):
        check = min(check, cpu_seconds([CHECK, "--name-only", rules, text]))
        regprune = min(regprune, cpu_seconds([REGPRUNE, text, output, rules]))
    ratio = check / regprune
    print("%.1f M spans: regprune-check --name-only %.2f s, regprune %.2f s (processor time):"
          " %.2fx (target <= 1.2x) %s" % (2 * lines / 1e6, check, regprune, ratio,
                                            verdict(ratio <= 1.2)))
    # The same on a tenth of the file, counted in instructions, which a
    # loaded machine does not sway.
    small = os.path.join(work, "spans_small.cu")
    with open(small, "w") as out:
        out.write("f(a, 1) g(b) x;\n" * (lines // 10))
    check = instructions([CHECK, "--name-only", rules, small])
    regprune = instructions([REGPRUNE, small, output, rules])
    if check and regprune:
        print("%.1f M spans: regprune-check --name-only / regprune in instructions: %.2fx"
              " (target <= 1.2x) %s" % (2 * lines / 10 / 1e6, check / regprune,
                                        verdict(check <= 1.2 * regprune)))


def corpus_files():
    return porting_workload.corpus_files(CORPUS)


def make_tree(tree, files, copies):
    for copy in range(copies):
        for relative in files:
            target = os.path.join(tree, "copy%d" % copy, relative)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(os.path.join(CORPUS, relative), target)
    listed = []
    for root, dirs, names in os.walk(tree):
        dirs.sort()
        for name in sorted(names):
            listed.append(os.path.relpath(os.path.join(root, name), tree))
    return listed


def whole_tree(work):
    if not os.path.isdir(CORPUS):
        print("whole tree: no corpus at %s, skipped" % CORPUS)
        return
    files = corpus_files()
    wanted = 500 if QUICK else 2000
    copies = max(1, -(-wanted // max(1, len(files))))
    rules = os.path.join(work, "tree.yaml")
    with open(rules, "w") as out:
        out.write(TREE_RULES)
    tree = os.path.join(work, "tree")
    listed = make_tree(tree, files, copies)
    changed = subprocess.run([CHECK, "--json", rules, "."], cwd=tree, capture_output=True,
                             text=True).stdout
    changed = changed[changed.find('"changed": ') + 11:].split(",")[0]

    def loop():
        start = time.monotonic()
        peak = 0
        for relative in listed:
            path = os.path.join(tree, relative)
            _, memory = run([REGPRUNE, path, path, rules])
            peak = max(peak, memory)
        return time.monotonic() - start, peak

    def fresh():
        shutil.rmtree(tree)
        make_tree(tree, files, copies)
        # The copy's own writing back is no part of either run.
        os.sync()

    diff_time, diff_memory = min(
        run([CHECK, "--diff", rules, "."], cwd=tree) for _ in range(3))
    write_runs = []
    for _ in range(3):
        fresh()
        write_runs.append(run([CHECK, "--write", rules, "."], cwd=tree))
    write_time, write_memory = min(write_runs)
    loop_runs = []
    for _ in range(1 if QUICK else 2):
        fresh()
        loop_runs.append(loop())
    loop_time, loop_memory = min(loop_runs)
    print("whole tree, %d files (%s change) in one process against a loop of one regprune per"
          " file:" % (len(listed), changed))
    print("  --diff  %.2f s, %.1f MB: %.3fx the loop (target <= 0.25x) %s"
          % (diff_time, diff_memory / MB, diff_time / loop_time,
             verdict(diff_time <= 0.25 * loop_time)))
    print("  --write %.2f s, %.1f MB: %.3fx the loop (target <= 0.25x) %s"
          % (write_time, write_memory / MB, write_time / loop_time,
             verdict(write_time <= 0.25 * loop_time)))
    print("  loop    %.2f s, %.1f MB at most per process" % (loop_time, loop_memory / MB))


def main():
    for program in (REGPRUNE, CHECK):
        if not os.access(program, os.X_OK):
            sys.exit("no %s: build it first" % program)
    with tempfile.TemporaryDirectory(prefix="check-bench-") as work:
        dense_cut_memory(work)
        many_rules(work)
        many_spans(work)
        whole_tree(work)


if __name__ == "__main__":
    main()
