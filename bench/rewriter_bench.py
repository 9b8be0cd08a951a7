#!/usr/bin/env python3
"""Measures regprune and prints each figure next to its target.

Usage: bench/rewriter_bench.py [BUILD_DIR] [--quick]   (default: build)
Needs the Release-like build of regprune and regprune_bench, sed, cp and
python3. Figures:
  - the rewriting core (Google Benchmark, bench/rewriter_bench.cc);
  - one process per file over a generated tree against cp of each file;
  - start-up alone against cp and true, and the instructions of a run on
    an empty file with 13 rules against cp's (callgrind);
  - one process per file over 300 real files against cp of each file;
  - a 4 MB file with porting rules against a Python peer;
  - real CUDA code (REGPRUNE_BENCH_CORPUS, default ../shared/corpus beside
    the repository) with rules of every shape:
    regprune against the peers it can run (Python, Perl), and each rule's
    passes against the cheapest pass whose literal is rare;
  - peak memory on 64 MB of CUDA-like source and of four kinds of input that
    is not valid UTF-8;
  - reading expressions of 10,000 and 100,000 pieces, by shape, and a pass
    whose repeated character folds to the first literal's first byte over
    100 KB and 1 MB: both linear.
"""
import json
import re
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

import porting_workload
from porting_workload import corpus_root, cuda_like_text, spawn_seconds

ARGS = [a for a in sys.argv[1:] if not a.startswith("--")]
QUICK = "--quick" in sys.argv
BUILD = ARGS[0] if ARGS else "build"
REGPRUNE = os.path.join(BUILD, "rewriter", "regprune")
BENCH = os.path.join(BUILD, "bench", "regprune_bench")
HERE = os.path.dirname(os.path.abspath(__file__))
PEER = os.path.join(HERE, "peer_regprune.py")
PERL_PEER = os.path.join(HERE, "peer_regprune.pl")

RULES = [
    (r"<<<[^>]*>>>", r"<<<[^,]*,[^,>]*(,[^>]*)>>>"),
    (r"cudaMemcpyAsync\([^;]*\);", r"(,\s*stream)\)"),
    (r"cudaMemcpyAsync", r"cudaMemcpy(Async)"),
    (r"compute\([^)]*\)", r"(,\s*\d+)"),
    (r"checkCuda\([^;]*\);", r"(,\s*__FILE__,\s*__LINE__)"),
    (r"//.*", r"( and shift)"),
    (r"__global__ void \w+", r"(__global__ )"),
    (r"blockIdx\.x \* blockDim\.x", r"( \* blockDim\.x)"),
    (r"2\.0f \+ 1\.0f", r"( \+ 1\.0f)"),
    (r"const float\*", r"(const )"),
]


def yaml_quote(s):
    return "'" + s.replace("'", "''") + "'"


def write_rules(directory):
    yaml_path = os.path.join(directory, "rules.yaml")
    with open(yaml_path, "w") as f:
        f.write("match:\n")
        for expstr, removal in RULES:
            f.write(f"  - expstr: {yaml_quote(expstr)}\n    group_remove: [{yaml_quote(removal)}]\n")
    json_path = os.path.join(directory, "rules.json")
    with open(json_path, "w") as f:
        json.dump([{"expstr": e, "group_remove": [r]} for e, r in RULES], f)
    return yaml_path, json_path


def best_times(commands, runs, warm=False):
    """The fastest of `runs` runs of each command, run in turn so that the
    machine's load falls on all of them alike. With `warm`, each timed run
    follows an untimed one of the same command, so that none is timed while
    its files and the processor's caches still hold what the one before it
    left: a run of a few milliseconds after a peer that wrote megabytes
    otherwise pays for that peer's writing."""
    best = [float("inf")] * len(commands)
    for _ in range(runs):
        for i, argv in enumerate(commands):
            if warm:
                subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)
            start = time.perf_counter()
            subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)
            best[i] = min(best[i], time.perf_counter() - start)
    return best


# A process started from this one inherits its high-water mark of memory
# (several generated inputs), so the command is started from a fresh small
# interpreter, whose own few megabytes are the floor of the figure.
PEAK_RSS_LAUNCHER = """
import os, sys
pid = os.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
_, status, usage = os.wait4(pid, 0)
assert os.waitstatus_to_exitcode(status) == 0
print(usage.ru_maxrss * 1024)
"""


def peak_rss_bytes(argv):
    out = subprocess.run([sys.executable, "-c", PEAK_RSS_LAUNCHER] + argv, check=True,
                         capture_output=True, text=True).stdout
    return int(out)


def regprune_and_cp_per_file(paths, out, rules):
    """Each file's fastest of a few rounds of regprune and of cp, the two
    commands interleaved file by file so that the machine's load falls on
    both alike."""
    ours = [float("inf")] * len(paths)
    cp = [float("inf")] * len(paths)
    for _ in range(3 if QUICK else 5):
        for i, path in enumerate(paths):
            ours[i] = min(ours[i], spawn_seconds([REGPRUNE, path, out, rules]))
            cp[i] = min(cp[i], spawn_seconds(["/bin/cp", path, out]))
    return ours, cp


def per_file_figures(d):
    tree = os.path.join(d, "tree")
    os.mkdir(tree)
    paths = porting_workload.write_tree(tree, files=120 if QUICK else 300)
    rules, _ = porting_workload.write_rules(d)
    out = os.path.join(d, "per_file_out.cu")
    ours, cp = regprune_and_cp_per_file(paths, out, rules)
    ratio = sum(ours) / sum(cp)
    sizes = sorted(os.path.getsize(p) for p in paths)
    report(f"per file: {len(paths)} files (median {sizes[len(sizes) // 2] // 1024} KB), regprune / cp",
           f"{ratio:.2f}x ({sum(ours) / len(paths) * 1e3:.2f} vs {sum(cp) / len(paths) * 1e3:.2f} ms)",
           "<= 1.1x", ratio <= 1.1)

    empty_rules = os.path.join(d, "empty_rules.yaml")
    empty_input = os.path.join(d, "empty.cu")
    for path in (empty_rules, empty_input):
        open(path, "w").close()
    ours, cp, true = best_times([[REGPRUNE, empty_input, out, empty_rules],
                                 ["/bin/cp", empty_input, out], ["/bin/true"]], 100 if QUICK else 300)
    report("start-up: empty rules, empty input, against cp", f"{ours / cp:.2f}x ({ours * 1e3:.2f} vs {cp * 1e3:.2f} ms)",
           "(reported)", True)
    report("start-up: against true", f"{ours / true:.2f}x ({true * 1e3:.2f} ms)", "(reported)", True)


def callgrind_instructions(argv):
    """Instructions `argv` executes, counted by callgrind: stable however
    loaded the machine is. None where valgrind is missing."""
    if not shutil.which("valgrind"):
        return None
    with tempfile.NamedTemporaryFile() as out:
        run = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out.name}"] + argv,
                             check=True, capture_output=True, text=True)
    found = re.search(r"Collected : (\d+)", run.stderr)
    return int(found.group(1)) if found else None


def start_up_instruction_figures(d):
    """regprune on an empty file with 13 rules, none of which the file can
    meet: what a run costs before any rule is compiled, against cp."""
    empty = os.path.join(d, "empty_input.cu")
    open(empty, "w").close()
    out = os.path.join(d, "empty_out.cu")
    cp = callgrind_instructions(["/bin/cp", empty, out])
    if cp is None:
        print(f"{'instructions: no valgrind':<58} (skipped)")
        return
    for name, (rules, _) in (("porting rules", porting_workload.write_rules(d)),
                             ("shape rules", porting_workload.write_shape_rules(d))):
        ours = callgrind_instructions([REGPRUNE, empty, out, rules])
        report(f"instructions: empty file, 13 {name}, / cp",
               f"{ours / cp:.2f}x ({ours / 1e6:.2f} M vs {cp / 1e6:.2f} M)", "<= 1.5x", ours <= 1.5 * cp)


def real_per_file_figures(d):
    """One process per file over 300 real files, each rule set, against cp
    of each file: the run a build system makes."""
    root = corpus_root()
    paths = sorted(os.path.join(directory, n) for directory, _, names in os.walk(root) for n in names
                   if os.path.splitext(n)[1] in (".cu", ".cuh", ".h", ".cpp"))[:300]
    if not paths:
        print(f"{'per real file: no corpus at ' + root:<58} (skipped)")
        return
    out = os.path.join(d, "real_per_file_out.cu")
    for name, (rules, _) in (("porting rules", porting_workload.write_rules(d)),
                             ("shape rules", porting_workload.write_shape_rules(d))):
        ours, cp = regprune_and_cp_per_file(paths, out, rules)
        ratio = sum(ours) / sum(cp)
        report(f"per real file: {len(paths)} files, {name}, regprune / cp",
               f"{ratio:.2f}x ({sum(ours) / len(paths) * 1e3:.2f} vs {sum(cp) / len(paths) * 1e3:.2f} ms)",
               "<= 0.9x", ratio <= 0.9)


def peer_figure(d):
    rules, json_rules = porting_workload.write_rules(d)
    medium = os.path.join(d, "porting_4mb.cu")
    with open(medium, "wb") as f:
        f.write(porting_workload.dense_source(4 << 20))
    ours, peer = best_times([[REGPRUNE, medium, os.path.join(d, "p1.cu"), rules],
                             [sys.executable, PEER, medium, os.path.join(d, "p2.cu"), json_rules]], 3 if QUICK else 5)
    same = open(os.path.join(d, "p1.cu"), "rb").read() == open(os.path.join(d, "p2.cu"), "rb").read()
    report("peer: 4 MB, 13 porting rules, regprune / Python re",
           f"{ours / peer:.3f}x ({ours:.3f} vs {peer:.2f} s)", "<= 0.12x", ours / peer <= 0.12)
    print(f"{'peer: outputs identical':<58} {same}")


def shape_figures(d):
    text = porting_workload.corpus_text(corpus_root())
    if text is None:
        print(f"{'shapes: no corpus at ' + corpus_root():<58} (skipped)")
        return
    source = os.path.join(d, "corpus.cu")
    with open(source, "wb") as f:
        f.write(text)
    rules, json_rules = porting_workload.write_shape_rules(d)
    commands = {"regprune": [REGPRUNE, source, os.path.join(d, "s_regprune.cu"), rules],
                "Python re": [sys.executable, PEER, source, os.path.join(d, "s_python.cu"), json_rules]}
    if shutil.which("perl"):
        commands["Perl"] = ["perl", PERL_PEER, source, os.path.join(d, "s_perl.cu"), json_rules]
    times = dict(zip(commands, best_times(list(commands.values()), 3 if QUICK else 9, warm=True)))
    outputs = {name: open(argv[-2], "rb").read() for name, argv in commands.items()}
    peers = {name: t for name, t in times.items() if name != "regprune"}
    fastest = min(peers, key=peers.get)
    print(f"{'shapes: peers run':<58} " + ", ".join(f"{n} {t:.3f} s" for n, t in times.items()))
    ratio = times["regprune"] / peers[fastest]
    report(f"shapes: {len(text) / 2**20:.1f} MB CUDA code, {len(porting_workload.SHAPE_RULES)} rules, / {fastest}",
           f"{ratio:.3f}x ({times['regprune'] * 1e3:.1f} ms)", "<= 0.03x", ratio <= 0.03)
    print(f"{'shapes: outputs identical':<58} {len(set(outputs.values())) == 1}")

    # The fixed cost of the whole run: the process reading and writing the
    # text with no rule, against cp of it, and the process on an empty file.
    no_rules = os.path.join(d, "no_rules.yaml")
    with open(no_rules, "w") as f:
        f.write("match: []\n")
    empty = os.path.join(d, "empty.cu")
    open(empty, "wb").close()
    bare, cp, start_up = best_times([[REGPRUNE, source, os.path.join(d, "s_none.cu"), no_rules],
                                     ["cp", source, os.path.join(d, "s_cp.cu")],
                                     [REGPRUNE, empty, os.path.join(d, "s_empty.cu"), no_rules]],
                                    5 if QUICK else 15, warm=True)
    report("shapes: the process without rules / cp of the text",
           f"{bare / cp:.2f}x ({bare * 1e3:.1f} vs {cp * 1e3:.1f} ms)", "(reported)", True)
    report("shapes: of it, the process on an empty file", f"{start_up * 1e3:.1f} ms", "(reported)", True)

    # Each rule alone in the rewriting core (its CPU time: the machine is
    # shared), per pass, against the cheapest pass whose literal is rare.
    # Passes cost a millisecond or less, which a neighbour's work can double:
    # each figure is the least of several runs, taken in shuffled order so
    # that a busy spell falls on no rule in particular.
    env = dict(os.environ, REGPRUNE_BENCH_TEXT=source, REGPRUNE_BENCH_RULES=rules)
    out = subprocess.run([BENCH, "--benchmark_filter=Shapes/", "--benchmark_format=json",
                          f"--benchmark_repetitions={5 if QUICK else 9}",
                          "--benchmark_enable_random_interleaving=true"],
                         check=True, capture_output=True, text=True, env=env).stdout
    least = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            least[b["run_name"]] = min(least.get(b["run_name"], float("inf")), b["cpu_time"])
    # A run without rules (the copy of the text the core is given) is taken
    # off each rule's time.
    # The yardstick is a pass that selects something (a rule that selects
    # nothing may cost no more than one look for a literal the text lacks):
    # the expressions are plain enough for Python's re to tell.
    none = least["Shapes/none"]
    per_pass = []
    for i, (expstr, removals, rare) in enumerate(porting_workload.SHAPE_RULES):
        selects = re.search(expstr.encode(), text) is not None
        per_pass.append((max(least[f"Shapes/rule:{i}"] - none, 1e-3) / len(removals), len(removals),
                         rare and selects, selects, expstr))
    cheapest = min(cost for cost, _, yardstick, _, _ in per_pass if yardstick)
    for cost, passes, _, selects, expstr in per_pass:
        label = f"  pass: {expstr[:44]}" if selects else f"  pass: {expstr[:33]} (no match)"
        report(label, f"{cost:.2f} ms x{passes} ({cost / cheapest:.1f}x)",
               "(yardstick)" if cost == cheapest else "<= 3x", cost <= 3 * cheapest)
    report("shapes: all rules in the core; without rules", f"{least['Shapes/all']:.1f} ms; {none:.2f} ms",
           "(reported)", True)
    # The floor: one copy of the text and every place of every first literal
    # found, measured in the same run.
    floor = least["Shapes/floor"]
    report("shapes: all rules in the core / the floor",
           f"{least['Shapes/all'] / floor:.2f}x ({floor:.2f} ms)", "<= 2x", least["Shapes/all"] <= 2 * floor)


def reading_figures():
    """Reading an expression, and the pass over a fold partner of a first
    literal's first byte, at two sizes each: ten times the pieces should take
    about ten times as long, and the time per MB should not grow."""
    out = subprocess.run([BENCH, "--benchmark_filter=^(Read|FoldPartner)/", "--benchmark_format=json",
                          f"--benchmark_repetitions={3 if QUICK else 5}"],
                         check=True, capture_output=True, text=True).stdout
    least = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            least[b["run_name"]] = min(least.get(b["run_name"], float("inf")), b["cpu_time"])
    shapes = sorted({name.split("/")[1] for name in least if name.startswith("Read/")})
    for shape in shapes:
        small, large = least[f"Read/{shape}/10000"], least[f"Read/{shape}/100000"]
        report(f"read: {shape}, 100,000 pieces / 10,000", f"{large / small:.1f}x ({small:.2f}; {large:.1f} ms)",
               "<= 20x, < 1000 ms", large / small <= 20 and large < 1000)
    for name in ("kelvin", "k"):
        small = least[f"FoldPartner/{name}/100000"] / 0.1
        large = least[f"FoldPartner/{name}/1000000"] / 1.0
        report(f"fold partner: {name}, ms per MB at 1 MB / at 100 KB", f"{large / small:.2f}x ({large:.0f} ms/MB)",
               "<= 2x", large / small <= 2)


def budget_figure(d):
    """What the failure budget of anchored tries bounds: a text made so that
    every try reads to its end, against the same size of CUDA-like code."""
    rule = os.path.join(d, "budget.yaml")
    with open(rule, "w") as f:
        f.write("match:\n  - expstr: 'cudaMemcpy\\([^)]*\\)'\n    group_remove: ['(x)']\n")
    made, plain = os.path.join(d, "budget_made.cu"), os.path.join(d, "budget_plain.cu")
    with open(made, "wb") as f:
        f.write(b"cudaMemcpy(" * 100000)
    with open(plain, "wb") as f:
        f.write(cuda_like_text(1100000))
    out = os.path.join(d, "budget.out")
    against, usual = best_times([[REGPRUNE, made, out, rule], [REGPRUNE, plain, out, rule]], 3)
    report("budget: 1.1 MB of cudaMemcpy( without ), / CUDA-like code", f"{against / usual:.1f}x ({against * 1e3:.0f} ms)",
           "(reported)", True)


def memory_figures(d):
    rules, _ = porting_workload.write_rules(d)
    size = 64 << 20
    rng = random.Random(5)
    ascii_text = porting_workload.dense_source(size)
    with_bad_bytes = bytearray(ascii_text[:size])
    for at in range(512, len(with_bad_bytes), 1024):
        with_bad_bytes[at] = 0xFF
    inputs = [
        ("CUDA-like source", ascii_text[:size], 2.2),
        ("valid text (invalid-UTF-8 target)", ascii_text[:size], 2.5),
        ("all 0xFF", b"\xff" * size, 2.5),
        ("random bytes", rng.randbytes(size), 2.5),
        ("ASCII, one bad byte per KB", bytes(with_bad_bytes), 2.5),
    ]
    path = os.path.join(d, "memory.in")
    for name, data, factor in inputs:
        with open(path, "wb") as f:
            f.write(data)
        peak = peak_rss_bytes([REGPRUNE, path, os.path.join(d, "memory.out"), rules])
        limit = factor * size + (32 << 20)
        report(f"memory: 64 MB {name}", f"{peak / 2**20:.0f} MiB ({peak / size:.2f}x input)",
               f"<= {factor}x + 32 MiB", peak <= limit)
    # The worst case the bound above leaves out: an expression without a
    # literal must search an invalid text through its shadow.
    no_literal = os.path.join(d, "no_literal.yaml")
    with open(no_literal, "w") as f:
        f.write("match:\n  - expstr: '[^;]*;'\n    group_remove: ['(x)']\n")
    with open(path, "wb") as f:
        f.write(b"\xff" * size)
    peak = peak_rss_bytes([REGPRUNE, path, os.path.join(d, "memory.out"), no_literal])
    report("memory: 64 MB all 0xFF, an expression without literals", f"{peak / 2**20:.0f} MiB ({peak / size:.2f}x input)",
           "(reported)", True)


def report(name, value, target, ok):
    print(f"{name:<58} {value:<26} target {target:<24} {'met' if ok else 'MISSED'}")


def main():
    out = subprocess.run([BENCH, "--benchmark_filter=BM_", "--benchmark_format=json", "--benchmark_repetitions=3",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    medians = {b["run_name"]: b for b in json.loads(out)["benchmarks"] if b["aggregate_name"] == "median"}
    ms = lambda name: medians[name]["real_time"] * {"ms": 1, "us": 1e-3, "ns": 1e-6}[medians[name]["time_unit"]]
    ratio = ms("BM_Rare_Pass") / ms("BM_Rare_BareScanPlusCopy")
    report("throughput: rare pass over 64 MB / (bare scan + copy)", f"{ratio:.2f}x ({ms('BM_Rare_Pass'):.0f} ms)",
           "<= 1.5x", ratio <= 1.5)
    dense_mbs = medians["BM_Dense_Pass"]["bytes_per_second"] / 1e6
    share = ms("BM_Dense_CompileBoth") / ms("BM_Dense_Pass") * 100
    report("dense: pass over 8 MB selecting most lines", f"{dense_mbs:.0f} MB/s", "(reported)", True)
    report("dense: share of the pass spent compiling", f"{share:.3f} %", "< 5 %", share < 5)
    observed = ms("BM_Dense_PassWithObserver") / ms("BM_Dense_Pass")
    report("dense: pass told to an observer / pass without one", f"{observed:.3f}x", "(reported, ~1x)", True)

    with tempfile.TemporaryDirectory() as d:
        yaml_rules, json_rules = write_rules(d)
        small = os.path.join(d, "small.cu")
        with open(small, "wb") as f:
            f.write(cuda_like_text(20 * 1024))
        # sed writes to standard output: a shell redirects it, and a run of the
        # bare shell is taken off sed's time.
        ours, sed, shell = best_times([[REGPRUNE, small, os.path.join(d, "o1.cu"), yaml_rules],
                                       ["sh", "-c", f"sed -E 's/(, *[0-9]+)//' {small} > {d}/o2.cu"],
                                       ["sh", "-c", f"true > {d}/o2.cu"]], 30)
        sed -= shell
        report("process: 20 KB, 10 rules, against sed -E (1 subst.)",
               f"{ours / sed:.2f}x ({ours * 1e3:.1f} vs {sed * 1e3:.1f} ms)", "<= 2x", ours / sed <= 2)

        medium = os.path.join(d, "medium.cu")
        with open(medium, "wb") as f:
            f.write(cuda_like_text(4 << 20))
        ours, peer = best_times([[REGPRUNE, medium, os.path.join(d, "o3.cu"), yaml_rules],
                                 [sys.executable, PEER, medium, os.path.join(d, "o4.cu"), json_rules]], 5)
        same = open(os.path.join(d, "o3.cu"), "rb").read() == open(os.path.join(d, "o4.cu"), "rb").read()
        report("peer: Python re implementation / regprune, 4 MB, 10 rules",
               f"{peer / ours:.1f}x faster ({ours:.2f} vs {peer:.2f} s)", ">= 6x", peer / ours >= 6)
        print(f"{'peer: outputs identical':<58} {same}")

        per_file_figures(d)
        start_up_instruction_figures(d)
        real_per_file_figures(d)
        peer_figure(d)
        shape_figures(d)
        budget_figure(d)
        memory_figures(d)
    reading_figures()


if __name__ == "__main__":
    main()
