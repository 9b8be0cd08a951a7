#!/usr/bin/env python3
"""portico-check --source run as a user runs it, over the fixture tree beside it.

usage: source_cli_test.py --check BIN --tree DIR --halyard-partial LIB
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None

KERNELS = ("kernels: the kernels, and the other calls nvcc's generated code makes, go to "
           "NVIDIA's runtime, not to libhalyard.so")
DRIVER = "driver/mapped_and_unknown_names.cc"
SERVED = "kernels_and_served_calls.cu"
# Per file, in the walk's order: each call site as
# (name, line, column, imported_as, cuda13_imported_as, verdict, counterpart, text after it).
CALLS = {
    DRIVER: [
        ("cuMemAlloc", 9, 13, "cuMemAlloc_v2", None, "not-supported", None,
         " (imported as cuMemAlloc_v2: cuda.h maps the name)"),
        ("cuCtxCreate", 10, 3, "cuCtxCreate_v2", "cuCtxCreate_v4", "redirect", "wcuCtxCreate",
         " (imported as cuCtxCreate_v2: cuda.h maps the name; CUDA 13's maps it to "
         "cuCtxCreate_v4)"),
        ("cudaInitDevice", 11, 3, "cudaInitDevice", None, "not-supported", None, ""),
        ("cuGLCtxCreate", 12, 3, "cuGLCtxCreate_v2", None, "not-provided", None,
         " (imported as cuGLCtxCreate_v2: cudaGL.h maps the name)"),
    ],
    SERVED: [
        ("cudaMalloc", 6, 3, "cudaMalloc", None, "forward", "wcudaMalloc", ""),
        ("cudaThreadSynchronize", 7, 3, "cudaThreadSynchronize", None, "redirect",
         "wcudaDeviceSynchronize", ""),
        ("cudaMemcpyFromSymbol", 9, 3, "cudaMemcpyFromSymbol", None, "replace",
         "wcudaMemcpyFromSymbol", " with kind = cudaMemcpyDeviceToHost (2)"),
    ],
    # Names only in comments, literals and a header name.
    "names_in_comments_and_strings.h": [],
}
KERNEL_AT = {SERVED: (2, 1)}
SUMMARY = ("summary: 7 call sites in 3 files: 1 forward, 2 redirect, 1 replace, "
           "2 not-supported, 1 not-provided, 0 missing; 1 file with kernels; "
           "1 .cu file registered with NVIDIA's runtime\n")


def run(*args):
    result = subprocess.run([ARGS.check, *args], capture_output=True)
    return (result.returncode, result.stdout.decode("utf-8", "replace"),
            result.stderr.decode("utf-8", "replace"))


def path_of(name):
    return os.path.join(ARGS.tree, name)


class Source(unittest.TestCase):
    def test_text_gives_each_call_site_then_the_counts(self):
        status, out, err = run("--source", ARGS.tree)
        self.assertEqual((status, err), (1, ""))
        expected = ""
        for name, calls in CALLS.items():
            if name in KERNEL_AT:
                expected += "%s:%d:%d: %s\n" % ((path_of(name),) + KERNEL_AT[name] + (KERNELS,))
            for call, line, column, _, _, verdict, counterpart, after in calls:
                expected += "%s:%d:%d: %s: %s%s%s\n" % (
                    path_of(name), line, column, call, verdict,
                    " -> " + counterpart if counterpart else "", after)
        expected += (
            "calls by name:\n"
            "  cudaMalloc: forward (1)\n"
            "  cuCtxCreate (as cuCtxCreate_v2): redirect (1)\n"
            "  cudaThreadSynchronize: redirect (1)\n"
            "  cudaMemcpyFromSymbol: replace (1)\n"
            "  cuMemAlloc (as cuMemAlloc_v2): not-supported (1)\n"
            "  cudaInitDevice: not-supported (1)\n"
            "  cuGLCtxCreate (as cuGLCtxCreate_v2): not-provided (1)\n"
            "defined by the sources themselves, so not judged:\n"
            "  cudaCheck (1)\n"
            "not a CUDA name, so not judged:\n"
            "  cudaFrobnicate (1)\n" + SUMMARY)
        self.assertEqual(out, expected)

    def test_json_holds_the_same_verdicts(self):
        status, out, err = run("--source", "--json", ARGS.tree)
        self.assertEqual((status, err), (1, ""))
        document = json.loads(out)
        self.assertEqual([f["path"] for f in document["files"]], [path_of(n) for n in CALLS])
        for file, (name, calls) in zip(document["files"], CALLS.items()):
            with self.subTest(file=name):
                kernels = KERNEL_AT.get(name)
                self.assertEqual(file["kernels"], kernels and dict(line=kernels[0],
                                                                   column=kernels[1]))
                self.assertEqual(
                    [(c["name"], c["line"], c["column"], c["imported_as"],
                      c["cuda13_imported_as"], c["verdict"], c["counterpart"],
                      c["counterpart_present"]) for c in file["calls"]],
                    [call[:7] + (None,) for call in calls])
        replaced = document["files"][1]["calls"][2]["replaced"]
        self.assertEqual(replaced, {"argument": 5, "value": 2, "parameter": "kind",
                                    "value_name": "cudaMemcpyDeviceToHost"})
        self.assertEqual(document["errors"], [])
        self.assertEqual(document["own_names"], [{"name": "cudaCheck", "calls": 1}])
        self.assertEqual(document["not_cuda_names"], [{"name": "cudaFrobnicate", "calls": 1}])
        self.assertEqual({n["name"]: (n["imported_as"], n["verdict"], n["calls"])
                          for n in document["names"]}["cuMemAlloc"],
                         ("cuMemAlloc_v2", "not-supported", 1))
        self.assertEqual(document["summary"], {
            "files": 3, "files_with_kernels": 1, "registering_files": 1, "call_sites": 7, "forward": 1, "redirect": 2,
            "replace": 1, "not-supported": 2, "not-provided": 1, "missing": 0})

    def test_exit_status_is_zero_when_every_call_is_served(self):
        # Kernels alone do not fail the check.
        status, out, _ = run("--source", path_of(SERVED))
        self.assertEqual(status, 0)
        self.assertTrue(out.endswith("0 not-supported, 0 not-provided, 0 missing; "
                                     "1 file with kernels; 1 .cu file registered with "
                                     "NVIDIA's runtime\n"), out)

    def test_a_runtime_library_tells_which_counterparts_are_present(self):
        status, out, _ = run("--source", "--json", "--halyard", ARGS.halyard_partial,
                             path_of(SERVED))
        self.assertEqual(status, 1)
        present = {c["name"]: c["counterpart_present"] for c in json.loads(out)["files"][0]["calls"]}
        # The partial stand-in leaves out wcudaDeviceSynchronize.
        self.assertEqual(present, {"cudaMalloc": True, "cudaThreadSynchronize": False,
                                   "cudaMemcpyFromSymbol": True})
        _, text, _ = run("--source", "--halyard", ARGS.halyard_partial, path_of(SERVED))
        self.assertIn(": cudaThreadSynchronize: redirect -> wcudaDeviceSynchronize (MISSING)\n",
                      text)

    def test_files_that_cannot_be_read(self):
        folder = tempfile.mkdtemp(prefix="source_cli_test.")
        try:
            shutil.copy(path_of(SERVED), os.path.join(folder, "readable.cu"))
            missing = os.path.join(folder, "missing.cu")
            status, out, err = run("--source", "--json", folder, missing)
            self.assertEqual(status, 2)
            self.assertIn("portico-check: open %s: " % missing, err)
            document = json.loads(out)
            self.assertEqual([f["path"] for f in document["files"]],
                             [os.path.join(folder, "readable.cu")])
            [error] = document["errors"]
            self.assertEqual(error["path"], missing)
        finally:
            shutil.rmtree(folder)

    def test_pipes_and_fifos_are_read_as_cat_reads_them(self):
        folder = tempfile.mkdtemp(prefix="source_cli_test.")
        try:
            with open(path_of(SERVED), "rb") as source:
                text = source.read()
            fifo = os.path.join(folder, "named.cu")
            os.mkfifo(fifo)
            # Standard input through /dev/stdin; a FIFO with no writer reads
            # as empty instead of blocking; one met by the walk is passed over.
            cases = [
                (["--source", "/dev/stdin"], text, "/dev/stdin:6:3: cudaMalloc: forward"),
                (["--source", fifo], b"", "summary: 0 call sites in 1 file"),
                (["--source", folder], b"", "summary: 0 call sites in 0 files"),
            ]
            for args, given, expected in cases:
                with self.subTest(args=args):
                    result = subprocess.run([ARGS.check, *args], input=given,
                                            capture_output=True, timeout=20)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertIn(expected, result.stdout.decode())
        finally:
            shutil.rmtree(folder)

    def test_a_work_tree_gives_the_files_git_takes(self):
        if shutil.which("git") is None:
            self.skipTest("git is not installed")
        folder = tempfile.mkdtemp(prefix="source_cli_test.")
        try:
            for name in ("src/a.cu", "build/generated.cu", "excluded.cu"):
                os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
                shutil.copy(path_of(SERVED), os.path.join(folder, name))
            with open(os.path.join(folder, ".gitignore"), "w") as ignore:
                ignore.write("build/\n")
            subprocess.run(["git", "-C", folder, "init", "-q"], check=True)
            with open(os.path.join(folder, ".git", "info", "exclude"), "a") as exclude:
                exclude.write("excluded.cu\n")
            status, out, err = run("--source", "--json", folder)
            self.assertEqual((status, err), (0, ""))
            self.assertEqual([f["path"] for f in json.loads(out)["files"]],
                             [os.path.join(folder, "src/a.cu")])

            # A repository git refuses to list is not walked at all.
            with open(os.path.join(folder, ".git", "HEAD"), "w") as head:
                head.write("not a reference\n")
            status, out, err = run("--source", folder)
            self.assertEqual((status, out), (2, ""))
            top = os.path.realpath(folder)
            self.assertEqual(
                err, "portico-check: git cannot list the files of %s: not a git repository "
                "(or any of the parent directories): .git; if the repository is yours to trust, "
                "`git config --global --add safe.directory %s` lets git list it\n" % (folder, top))
        finally:
            shutil.rmtree(folder)

    def test_usage_errors(self):
        for args in (["--source"], ["--source", "--no-deps", ARGS.tree]):
            with self.subTest(args=args):
                status, out, err = run(*args)
                self.assertEqual((status, out), (2, ""))
                self.assertIn("usage: portico-check", err)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ("check", "tree", "halyard-partial"):
        parser.add_argument("--" + option, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
