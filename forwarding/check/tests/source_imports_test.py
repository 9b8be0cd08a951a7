#!/usr/bin/env python3
"""portico-check --source over a tree of the names a build imports, against nvcc and the headers.

usage: source_imports_test.py --check BIN --tree DIR --generator SCRIPT --generated FILE
                              [--nvcc NVCC] [--include DIR] GROUP
GROUP: Imports (the verdicts), Nvcc (the names nm -u finds in nvcc's objects)
or Generated (the checked-in names against the installed headers). The last
two exit 77, skipped, without nvcc or the headers.
"""
import argparse
import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile
import unittest

ARGS = None

# Per file: each call site as (name, line, imported_as, verdict).
OCCUPANCY = ["cudaDeviceGetAttribute", "cudaFuncGetAttributes", "cudaGetDevice",
             "cudaOccupancyMaxActiveBlocksPerMultiprocessorWithFlags"]
CALLS = {
    "cuda12_renames.cc": [
        (name, line, name + "_v2", "not-provided") for name, line in (
            ("cudaGetDeviceProperties", 8), ("cudaStreamGetCaptureInfo", 9),
            ("cudaSignalExternalSemaphoresAsync", 10), ("cudaWaitExternalSemaphoresAsync", 11),
            ("cuGLCtxCreate", 16), ("cuGLGetDevices", 17), ("cuGLMapBufferObject", 18),
            ("cuGLMapBufferObjectAsync", 19), ("cuVDPAUCtxCreate", 20))],
    "header_only.cu":
        [("cudaOccupancyMaxPotentialBlockSize", 12, n, "forward") for n in OCCUPANCY]
        + [("cudaOccupancyMaxPotentialBlockSizeWithFlags", 13, n, "forward") for n in OCCUPANCY]
        + [("cudaOccupancyMaxPotentialBlockSizeVariableSMem", 14, n, "forward")
           for n in OCCUPANCY]
        + [("cudaLaunchKernelEx", 17, "cudaLaunchKernelExC", "forward")],
    "helper_names.cc": [],
    "not_call_sites.cc": [("cudaFree", 27, "cudaFree", "forward")],
    "overloads.cu": [
        ("cudaMallocHost", 7, "cudaHostAlloc", "forward"),
        ("cudaMallocHost", 9, "cudaMallocHost", "forward"),
        ("cudaEventCreate", 11, "cudaEventCreateWithFlags", "forward"),
        ("cudaEventCreate", 12, "cudaEventCreate", "forward"),
        ("cudaMallocAsync", 13, "cudaMallocFromPoolAsync", "forward"),
        ("cudaMallocAsync", 14, "cudaMallocAsync", "forward"),
    ],
    # nvcc includes cuda_runtime.h before the #define: only cuda.h sees it.
    "per_thread_stream.cu": [
        ("cudaMemcpy", 8, "cudaMemcpy", "forward"),
        ("cudaStreamSynchronize", 9, "cudaStreamSynchronize", "forward"),
        ("cuStreamSynchronize", 10, "cuStreamSynchronize_ptsz", "not-provided"),
        ("cudaMalloc", 12, "cudaMalloc", "forward"),
    ],
    "without_kernels.cu": [("cudaMalloc", 6, "cudaMalloc", "forward")],
}
# The files nvcc builds here: no GL or a helper header outside the tree.
NVCC_BUILT = ("header_only.cu", "overloads.cu", "per_thread_stream.cu", "without_kernels.cu")


def scan(*paths, options=()):
    result = subprocess.run([ARGS.check, "--source", "--json", *options, *paths],
                            capture_output=True)
    if result.returncode not in (0, 1):
        raise AssertionError(result.stderr.decode("utf-8", "replace"))
    return result.returncode, json.loads(result.stdout)


def path_of(name):
    return os.path.join(ARGS.tree, name)


class Imports(unittest.TestCase):
    def test_each_call_is_judged_by_the_names_it_imports(self):
        status, document = scan(ARGS.tree)
        self.assertEqual(status, 1)
        files = {os.path.relpath(f["path"], ARGS.tree): f for f in document["files"]}
        self.assertEqual(sorted(files), sorted(CALLS))
        for name, calls in CALLS.items():
            with self.subTest(file=name):
                self.assertEqual([(c["name"], c["line"], c["imported_as"], c["verdict"])
                                  for c in files[name]["calls"]], calls)

    def test_names_that_import_nothing_are_counted_apart(self):
        _, document = scan(ARGS.tree)
        self.assertEqual(document["not_cuda_names"], [
            {"name": "cuEqual", "calls": 1}, {"name": "cuGet", "calls": 1},
            {"name": "cuRand", "calls": 1},
            # A constructor's declaration inside its class.
            {"name": "cudaNvSci", "calls": 1}])
        self.assertEqual(document["inline_names"], [{"name": "cuCrealf", "calls": 1}])
        # cudaGLInit, cudaOwnFn, cudaGridSize, cudaError: declared by the sources.
        self.assertEqual(document["own_names"], [])
        self.assertEqual(document["summary"]["not-provided"], 10)

    def test_every_cu_file_is_registered_and_that_fails_nothing(self):
        status, document = scan(path_of("without_kernels.cu"))
        self.assertEqual(status, 0)
        [file] = document["files"]
        self.assertEqual((file["kernels"], file["registers"]), (None, True))
        _, document = scan(path_of("helper_names.cc"))
        self.assertFalse(document["files"][0]["registers"])
        text = subprocess.run([ARGS.check, "--source", path_of("without_kernels.cu")],
                              capture_output=True, text=True).stdout
        self.assertTrue(text.startswith(
            "%s: registration: nvcc's generated code registers the file with NVIDIA's runtime "
            "(__cudaRegisterFatBinary), not with libhalyard.so, kernels or not\n"
            % path_of("without_kernels.cu")), text)
        self.assertTrue(text.endswith("; 0 files with kernels; 1 .cu file registered with "
                                      "NVIDIA's runtime\n"), text)

    def test_text_says_what_a_call_imports_and_why(self):
        text = subprocess.run([ARGS.check, "--source", path_of("overloads.cu"),
                               path_of("per_thread_stream.cu")],
                              capture_output=True, text=True).stdout
        for line in (
                "overloads.cu:7:3: cudaMallocHost: forward -> wcudaHostAlloc (imported as "
                "cudaHostAlloc: cuda_runtime.h's inline cudaMallocHost for 2 arguments calls it)",
                "per_thread_stream.cu:3:9: per-thread default stream: the driver API's calls "
                "that take the default stream are renamed to _ptds and _ptsz names; the "
                "runtime's keep theirs, as nvcc includes cuda_runtime.h before this line (its "
                "--default-stream per-thread renames them too)",
                "per_thread_stream.cu:10:3: cuStreamSynchronize: not-provided (imported as "
                "cuStreamSynchronize_ptsz: CUDA_API_PER_THREAD_DEFAULT_STREAM renames it)",
                "  cudaMallocHost (as cudaHostAlloc): forward (1)"):
            self.assertIn(line + "\n", text)

    def test_the_per_thread_stream_asked_for_renames_everything_it_covers(self):
        expected = {
            # A host compiler's file sees the #define in every header.
            "": ("cudaMemcpy_ptds", "cudaStreamSynchronize_ptsz", "cuStreamSynchronize_ptsz",
                 "cudaMalloc"),
        }
        with tempfile.TemporaryDirectory() as folder:
            copy = os.path.join(folder, "per_thread_stream.cc")
            with open(path_of("per_thread_stream.cu"), "rb") as f, open(copy, "wb") as out:
                out.write(f.read())
            _, document = scan(copy)
            self.assertEqual(tuple(c["imported_as"] for c in document["files"][0]["calls"]),
                             expected[""])
            self.assertEqual(document["files"][0]["per_thread_stream"], {"line": 3, "column": 9})


def object_imports(source, folder, options=()):
    """The CUDA names nm -u finds in nvcc's object of source."""
    out = os.path.join(folder, os.path.basename(source) + ".o")
    subprocess.run([ARGS.nvcc, "-c", *options, "-o", out, source], check=True,
                   capture_output=True)
    listing = subprocess.run(["nm", "-u", out], check=True, capture_output=True, text=True).stdout
    return {line.split()[-1] for line in listing.splitlines()
            if line.split()[-1].startswith(("cu", "__cuda"))}


def scanned_imports(document):
    """What the scan says CUDA 13's headers import, the installed ones."""
    return {c["cuda13_imported_as"] or c["imported_as"]
            for f in document["files"] for c in f["calls"]}


class Nvcc(unittest.TestCase):
    def test_the_scan_imports_what_nvccs_objects_import(self):
        with tempfile.TemporaryDirectory() as folder:
            # nvcc takes seconds a file: the files are built side by side.
            with concurrent.futures.ThreadPoolExecutor(len(NVCC_BUILT)) as pool:
                built = dict(zip(NVCC_BUILT, pool.map(
                    lambda name: object_imports(path_of(name), folder), NVCC_BUILT)))
            for name, imports in built.items():
                with self.subTest(file=name):
                    _, document = scan(path_of(name))
                    self.assertEqual({n for n in imports if not n.startswith("__")},
                                     scanned_imports(document))
                    # Kernels or not, the file registers with NVIDIA's runtime.
                    self.assertIn("__cudaRegisterFatBinary", imports)

    def test_the_per_thread_option_is_nvccs_default_stream(self):
        option = ("--default-stream", "per-thread")
        with tempfile.TemporaryDirectory() as folder:
            for name in ("per_thread_stream.cu", "overloads.cu"):
                with self.subTest(file=name):
                    imports = object_imports(path_of(name), folder, option)
                    _, document = scan(path_of(name), options=option)
                    self.assertEqual({n for n in imports if not n.startswith("__")},
                                     scanned_imports(document))


class Generated(unittest.TestCase):
    def test_the_checked_in_names_are_the_installed_headers(self):
        generated = subprocess.run(
            [sys.executable, ARGS.generator, "--include", ARGS.include, "--output", "-"],
            check=True, capture_output=True, text=True).stdout
        with open(ARGS.generated, encoding="utf-8") as f:
            self.assertEqual(generated, f.read(),
                             "regenerate with %s" % os.path.basename(ARGS.generator))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ("check", "tree", "generator", "generated"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--nvcc")
    parser.add_argument("--include", default="/usr/local/cuda/include")
    parser.add_argument("group", choices=("Imports", "Nvcc", "Generated"))
    ARGS = parser.parse_args()
    if ARGS.group == "Nvcc" and not ARGS.nvcc:
        print("skipped: no nvcc found")
        sys.exit(77)
    if ARGS.group == "Generated" and not os.path.exists(
            os.path.join(ARGS.include, "cuda_runtime_api.h")):
        print("skipped: no CUDA headers in %s" % ARGS.include)
        sys.exit(77)
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(globals()[ARGS.group])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
