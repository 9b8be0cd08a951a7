#!/usr/bin/env python3
"""Prints how portico-check's time grows with the depth of a dependency chain.

Usage: bench/portico_check_bench.py [BUILD_DIR] [RUNS]   (default: build 3)
PORTICO_CHECK=PATH runs another build of the command.

Builds, in a temporary folder, chains of 1,000 and 3,000 shared libraries,
each needing the next and each with DT_RPATH $ORIGIN (passed on to everything
below it, as old-style run paths are), and times portico-check on the head of
each, keeping the fastest of RUNS runs. Target: linear in the chain, a ratio
3,000 / 1,000 of about 3 (a quadratic walk gives about 9).

Then, where the CUDA toolkit is installed, times portico-check --no-deps on
its largest shared library (libcublasLt.so, some 500 MB), whose read-only
data is searched for the names of NVIDIA's libraries and entries. Target:
under 0.5 s, the data read only until what is looked for is found.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 3
CHECK = os.environ.get("PORTICO_CHECK") or os.path.join(BUILD, "forwarding", "check", "portico-check")
DEPTHS = (1000, 3000)
# The placeholder needed name, patched in each copy to name the next one.
PLACEHOLDER = b"libXXXXXXXXXX.so"


def build_link(folder):
    """One library that imports a CUDA name, needs PLACEHOLDER and has
    DT_RPATH $ORIGIN; the copies differ only in the needed name."""
    source = os.path.join(folder, "link.c")
    with open(source, "w") as f:
        f.write("int cudaMalloc(void **, unsigned long);\n"
                "int link_call(void **p) { return cudaMalloc(p, 1); }\n")
    placeholder = os.path.join(folder, PLACEHOLDER.decode())
    subprocess.run(["cc", "-shared", "-fPIC", "-x", "c", "/dev/null", "-o", placeholder],
                   check=True)
    link = os.path.join(folder, "link.so")
    subprocess.run(["cc", "-shared", "-fPIC", source, "-o", link, "-L", folder,
                    "-Wl,--no-as-needed", "-l:" + PLACEHOLDER.decode(),
                    "-Wl,--disable-new-dtags", "-Wl,-rpath,$ORIGIN",
                    "-Wl,--allow-shlib-undefined"], check=True)
    with open(link, "rb") as f:
        return f.read()


def make_chain(folder, image, depth):
    os.makedirs(folder)
    for i in range(depth):
        needed = b"lib%010d.so" % (i + 1) if i + 1 < depth else b"libc.so.6\0\0\0\0\0\0\0"
        with open(os.path.join(folder, "lib%010d.so" % i), "wb") as f:
            f.write(image.replace(PLACEHOLDER, needed))
    return os.path.join(folder, "lib%010d.so" % 0)


CUDA_LIBRARIES = "/usr/local/cuda/lib64"
LARGE_LIBRARY_TARGET = 0.5


def fastest(*arguments):
    best = None
    for _ in range(RUNS):
        start = time.perf_counter()
        result = subprocess.run([CHECK, "--json", *arguments], stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
        if result.returncode not in (0, 1):
            sys.exit("portico-check failed: " + result.stderr.decode(errors="replace"))
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    if not os.access(CHECK, os.X_OK):
        sys.exit("no %s: build the portico-check target first" % CHECK)
    folder = tempfile.mkdtemp(prefix="portico_check_bench.")
    try:
        image = build_link(folder)
        times = {}
        for depth in DEPTHS:
            head = make_chain(os.path.join(folder, str(depth)), image, depth)
            times[depth] = fastest(head)
            print("chain of %5d libraries, inherited RPATH: %.3f s" % (depth, times[depth]))
        ratio = times[DEPTHS[1]] / times[DEPTHS[0]]
        print("growth %d / %d: %.2f (target: linear, about %.0f; quadratic would be %.0f)"
              % (DEPTHS[1], DEPTHS[0], ratio, DEPTHS[1] / DEPTHS[0], (DEPTHS[1] / DEPTHS[0]) ** 2))
    finally:
        shutil.rmtree(folder)
    large_library()


def large_library():
    if not os.path.isdir(CUDA_LIBRARIES):
        print("no %s: the large-library figure is skipped" % CUDA_LIBRARIES)
        return
    libraries = [os.path.join(CUDA_LIBRARIES, name) for name in os.listdir(CUDA_LIBRARIES)
                 if ".so." in name]
    libraries = [path for path in libraries if not os.path.islink(path)]
    if not libraries:
        print("no shared library in %s: the large-library figure is skipped" % CUDA_LIBRARIES)
        return
    largest = max(libraries, key=os.path.getsize)
    seconds = fastest("--no-deps", largest)
    print("%s (%d MB): %.3f s (target: under %.1f s)"
          % (os.path.basename(largest), os.path.getsize(largest) >> 20, seconds,
             LARGE_LIBRARY_TARGET))


if __name__ == "__main__":
    main()
