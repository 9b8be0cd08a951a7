#!/usr/bin/env python3
"""portico-check run as a user runs it, on the fixture objects built beside it.

usage: check_cli_test.py --check BIN --client BIN ... GROUP
GROUP is one of the test classes below; CudaProgram exits 77 (skipped)
without --cuda-program.
"""
import argparse
import json
import os
import re
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import unittest

ARGS = None
NOBODY = 65534

# What the tables say for each CUDA name the client imports:
# name -> (verdict, counterpart, replaced).
EXPECTED = {
    "cudaMalloc": ("forward", "wcudaMalloc", None),
    "cuMemAlloc": ("forward", "wcuMemAlloc", None),
    "cuMemsetD8": ("forward", "wcuMemsetD8", None),
    "cuDeviceGetUuid_v2": ("forward", "wcuDeviceGetUuid_v2", None),
    "cudaGraphDebugDotPrint": ("forward", "wcudaGraphDebugDotPrint", None),
    "cuMulticastCreate": ("forward", "wcuMulticastCreate", None),
    "cudaDeviceSynchronize": ("forward", "wcudaDeviceSynchronize", None),
    "cudaThreadSynchronize": ("redirect", "wcudaDeviceSynchronize", None),
    "cuStreamGetCaptureInfo": ("redirect", "wcuStreamGetCaptureInfo_v2", None),
    "cuCtxCreate_v2": ("redirect", "wcuCtxCreate", None),
    "cudaMemcpyFromSymbol": ("replace", "wcudaMemcpyFromSymbol",
                             {"argument": 5, "value": 2, "parameter": "kind",
                              "value_name": "cudaMemcpyDeviceToHost"}),
    "cudaMemcpy2DAsync": ("replace", "wcudaMemcpy2DAsync",
                          {"argument": 8, "value": 0, "parameter": "stream",
                           "value_name": "the null stream"}),
    "cudaInitDevice": ("not-supported", None, None),
    "cuMemAlloc_v2": ("not-supported", None, None),
    # Exported without a counterpart: they answer 801 and bind nothing.
    "cudaIpcCloseMemHandle": ("not-supported", None, None),
    "cuMemFreeHost": ("not-supported", None, None),
    "cuSurfObjectDestroy": ("not-supported", None, None),
    "__cudaRegisterFatBinary": ("runtime-internal", None, None),
    # Only ever a counterpart, never an entry.
    "cuStreamGetCaptureInfo_v2": ("not-provided", None, None),
}
VERDICTS = ["forward", "redirect", "replace", "not-supported", "not-provided", "runtime-internal"]
# How each replaced argument reads in text.
REPLACED_TEXT = {
    "cudaMemcpyFromSymbol": "with kind = cudaMemcpyDeviceToHost (2)",
    "cudaMemcpy2DAsync": "with stream = 0 (the null stream)",
}
# The not-supported names whose plain name is bound.
HINTS = {
    "cuMemAlloc_v2": "cuMemAlloc forwards; the application calls cuMemAlloc_v2 because cuda.h "
                     "maps the name",
}


def run(*args, user=None, env=None, memory_limit=None):
    environment = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}
    environment.update(env or {})
    check = user[1] if user else ARGS.check

    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (memory_limit, memory_limit))

    result = subprocess.run([check, *args], capture_output=True, env=environment,
                            user=user[0] if user else None,
                            preexec_fn=limit if memory_limit else None)
    return (result.returncode, result.stdout.decode("utf-8", "replace"),
            result.stderr.decode("utf-8", "replace"))


def omitted_counterparts():
    with open(ARGS.partial_omissions) as f:
        return set(re.findall(r"^OMIT\((\w+)\)", f.read(), re.M))


def summary_of(expected, missing, runtime_library_unusable=0):
    counts = {verdict: 0 for verdict in VERDICTS}
    for verdict, _, _ in expected.values():
        counts[verdict] += 1
    counts["missing"] = len(missing)
    counts["libraries_not_found"] = 0
    counts["runtime_linked_in"] = 0
    counts["runtime_library_unusable"] = runtime_library_unusable
    return counts


def partial_folder():
    return os.path.dirname(ARGS.halyard_partial)


class Verdicts(unittest.TestCase):
    def setUp(self):
        self.omitted = omitted_counterparts()
        self.missing = {n for n, (_, c, _) in EXPECTED.items() if c in self.omitted}

    def test_json_against_the_partial_runtime_library(self):
        self.assertTrue(self.missing, "the partial stand-in omits none of the client's counterparts")
        status, out, err = run("--json", "--halyard", ARGS.halyard_partial, ARGS.client)
        self.assertEqual((status, err), (1, ""))
        document = json.loads(out)
        [file] = document["files"]
        self.assertEqual(file["path"], ARGS.client)
        self.assertEqual(file["unresolved_libraries"], [])
        imports = {i["name"]: i for i in file["imports"]}
        self.assertEqual(set(imports), set(EXPECTED))
        for name, (verdict, counterpart, replaced) in EXPECTED.items():
            with self.subTest(name=name):
                entry = imports[name]
                present = None if counterpart is None else counterpart not in self.omitted
                self.assertEqual(
                    (entry["verdict"], entry["counterpart"], entry["replaced"],
                     entry["counterpart_present"], entry["imported_by"], entry["versions"],
                     entry["hint"]),
                    (verdict, counterpart, replaced, present, [ARGS.client], [None],
                     HINTS.get(name)))
        # The stub the client links stands in for libcudart.so.12.
        self.assertEqual((file["complete"], file["cuda_major_versions"], file["runtime_linked_in"]),
                         (True, [12], []))
        self.assertEqual(file["runtime_library"],
                         {"status": "found", "path": ARGS.halyard_partial, "given": True,
                          "needed_by": None})
        self.assertEqual(document["summary"], summary_of(EXPECTED, self.missing))

    def test_the_runtime_library_the_dynamic_linker_finds_is_checked(self):
        # Preloaded beside the client, libportico.so finds it by LD_LIBRARY_PATH.
        status, out, _ = run("--json", ARGS.client, env={"LD_LIBRARY_PATH": partial_folder()})
        self.assertEqual(status, 1)
        document = json.loads(out)
        [file] = document["files"]
        self.assertEqual(file["runtime_library"],
                         {"status": "found", "path": ARGS.halyard_partial, "given": False,
                          "needed_by": None})
        present = {i["name"]: i["counterpart_present"] for i in file["imports"]}
        for name, (_, counterpart, _) in EXPECTED.items():
            with self.subTest(name=name):
                self.assertEqual(present[name],
                                 None if counterpart is None else name not in self.missing)
        self.assertEqual(document["summary"], summary_of(EXPECTED, self.missing))

    def test_text_groups_names_by_verdict(self):
        status, out, _ = run("--halyard", ARGS.halyard_partial, ARGS.client)
        self.assertEqual(status, 1)
        lines = out.splitlines()
        self.assertEqual(lines[0], ARGS.client + ":")
        group, seen, hints, name = None, {}, {}, None
        for line in lines[1:]:
            heading = re.match(r"  ([a-z-]+) \((\d+)\): ", line)
            if heading:
                group = heading.group(1)
                continue
            name_line = re.match(r"    (\S+)(.*)  imported by (.*)$", line)
            if name_line:
                name = name_line.group(1)
                seen[name] = (group, name_line.group(2), name_line.group(3))
            hint_line = re.match(r"      hint: (.*)$", line)
            if hint_line:
                hints[name] = hint_line.group(1)
        self.assertEqual(hints, HINTS)
        self.assertEqual(set(seen), set(EXPECTED))
        for name, (verdict, counterpart, replaced) in EXPECTED.items():
            with self.subTest(name=name):
                group, detail, importers = seen[name]
                self.assertEqual((group, importers), (verdict, ARGS.client))
                if counterpart:
                    self.assertIn("-> " + counterpart, detail)
                    self.assertEqual("(MISSING)" in detail, name in self.missing)
                if replaced:
                    self.assertIn(REPLACED_TEXT[name], detail)
        counts = summary_of(EXPECTED, self.missing)
        self.assertEqual(lines[-1], "  summary: " + ", ".join(
            "%d %s" % (counts[k], k) for k in VERDICTS + ["missing"]))
        self.assertNotIn("incomplete", out)
        self.assertNotIn("note:", out)
        self.assertIn("  runtime-internal (1): nvcc's registration and launch code: these calls "
                      "and the kernels they launch go to NVIDIA's runtime, never to "
                      "libhalyard.so, preloaded or not, and libhalyard.so never sees a launch "
                      "error\n", out)
        self.assertIn("  runtime library: %s (given)\n" % ARGS.halyard_partial, out)

    def test_objects_with_cuda_code_of_their_own_get_a_verdict_by_the_evidence(self):
        # (file, kind, status, entry points defined, a few of them, driver and
        # runtime library named in its data, the text's heading)
        builtin = "  runtime-linked-in (1): NVIDIA's runtime is built in, so its calls never " \
            "reach libportico.so; next: rebuild with `nvcc -cudart shared` (CMake: " \
            "CUDA_RUNTIME_LIBRARY Shared)"
        opens = "  opens-nvidia-library (1): loads NVIDIA's library itself and looks names up " \
            "there, past a preloaded libportico.so; next: run with LD_LIBRARY_PATH=%s, where " \
            "that name finds libportico.so\n" % ARGS.drop_in_installed
        interposer = "  interposer (1): defines a few CUDA names and looks names up with " \
            "dlsym: what it passes on with dlsym(RTLD_NEXT, name) reaches libportico.so when " \
            "that is loaded after it\n"
        cases = [
            (ARGS.builtin_runtime, "built-in", 1, 3, ["cudaFree", "cudaLaunchKernel", "cudaMalloc"],
             "libcuda.so.1", None, builtin),
            (ARGS.driver_loader, "opens-by-name", 1, 0, [], "libcuda.so.1", None, opens),
            (ARGS.runtime_opener, "opens-by-name", 1, 0, [], None, "libcudart.so.12", opens),
            (ARGS.interposer, "interposer", 0, 1, ["cudaMalloc"], None, None, interposer),
        ]
        for path, kind, status, count, examples, driver, runtime, heading in cases:
            with self.subTest(path=path):
                got, out, _ = run("--json", path)
                self.assertEqual(got, status)
                document = json.loads(out)
                [file] = document["files"]
                [own] = file["runtime_linked_in"]
                self.assertEqual(
                    (own["path"], own["kind"], own["defined_entries"], own["examples"],
                     own["driver_library"], own["runtime_library"], own["served"]),
                    (path, kind, count, examples, driver, runtime, status == 0))
                self.assertEqual([o["name"] for o in own["opened"]],
                                 [n for n in (driver, runtime) if n])
                self.assertEqual(document["summary"]["runtime_linked_in"], status)
                got, out, _ = run(path)
                self.assertEqual(got, status)
                self.assertIn(heading, out)
                evidence = [e for e in (
                    count and "defines %d CUDA entry point%s (%s)"
                    % (count, "s" if count > 1 else "", ", ".join(examples)),
                    *("loads %s by name, which finds %s" % (
                        o["name"], o["path"] or "nothing here") for o in own["opened"]))
                    if e]
                self.assertIn("    %s: %s\n" % (path, "; ".join(evidence)), out)
        # Reached as a needed library, it counts for the application.
        _, out, _ = run("--json", ARGS.client)
        self.assertEqual(json.loads(out)["files"][0]["runtime_linked_in"], [])

    def test_a_library_opened_by_name_that_finds_libportico_is_served(self):
        halyard = os.path.dirname(ARGS.halyard_recording)
        env = {"LD_LIBRARY_PATH": ARGS.drop_in + ":" + halyard}
        environment = dict({k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}, **env)
        started = subprocess.run([ARGS.runtime_opener], capture_output=True, text=True,
                                 env=environment)
        self.assertEqual((started.returncode, started.stdout), (0, "wcudaGetDeviceCount\n"))
        status, out, _ = run("--json", ARGS.runtime_opener, env=env)
        self.assertEqual(status, 0, out)
        [own] = json.loads(out)["files"][0]["runtime_linked_in"]
        self.assertEqual((own["kind"], own["served"], own["opened"]),
                         ("opens-by-name", True,
                          [{"name": "libcudart.so.12", "libportico": True,
                            "path": os.path.join(ARGS.drop_in, "libcudart.so.12")}]))
        _, text, _ = run(ARGS.runtime_opener, env=env)
        self.assertIn("  opens-libportico (1): loads libportico.so under NVIDIA's name, so its "
                      "calls reach libportico.so\n", text)

    def test_entry_points_fetched_at_run_time_are_said_to_bypass_the_rules(self):
        status, out, _ = run("--json", "--no-deps", ARGS.fetching_client)
        self.assertEqual(status, 0)
        [file] = json.loads(out)["files"]
        self.assertEqual(file["run_time_fetches"],
                         [{"path": ARGS.fetching_client, "fetchers": ["cuGetProcAddress"],
                           "names_in_data": ["cuMemAlloc"]}])
        _, text, _ = run("--no-deps", ARGS.fetching_client)
        self.assertIn("  note: %s fetches entry points at run time (cuGetProcAddress; names in "
                      "its data: cuMemAlloc): the addresses come from libhalyard.so's "
                      "wcuGetProcAddress, past libportico.so's per-name rules (redirects, "
                      "replaced arguments, 801 answers)\n" % ARGS.fetching_client, text)

    def test_help_lists_every_option(self):
        status, out, err = run("--help")
        self.assertEqual((status, err), (0, ""))
        options = re.findall(r"^  (--[a-z-]+)", out, re.M)
        self.assertEqual(options, ["--halyard", "--json", "--no-deps", "--source", "--default-stream",
                                   "--help", "--version"])
        with open(ARGS.man_page) as f:
            man = f.read()
        # The man page lists each as an entry of its own.
        listed = [o.replace("\\-", "-") for o in re.findall(r"^\.TP\n\.B[IR]? (\S+)", man, re.M)]
        self.assertEqual([o for o in options if o not in listed], [])

    def test_version(self):
        status, out, err = run("--version")
        self.assertEqual((status, err), (0, ""))
        self.assertRegex(out, r"^portico-check \d+\.\d+\.\d+\n$")

    def test_exit_status_is_zero_when_every_name_is_bound(self):
        for args in (["--no-deps", ARGS.middle],
                     ["--no-deps", "--halyard", ARGS.halyard_partial, ARGS.middle]):
            with self.subTest(args=args):
                self.assertEqual(run(*args)[0], 0)

    def test_usage_errors(self):
        cases = [
            ([], "no FILE given"),
            (["--json"], "no FILE given"),
            (["--frobnicate", ARGS.client], "unknown option `--frobnicate`"),
            (["--halyard"], "option `--halyard` needs a value"),
            (["--source", "--default-stream"], "option `--default-stream` needs a value"),
            (["--json=yes", ARGS.client], "option `--json` takes no value"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                status, out, err = run(*args)
                self.assertEqual((status, out), (2, ""))
                first, *usage, last = err.splitlines()
                self.assertEqual(first, "portico-check: " + message)
                self.assertTrue(usage[0].startswith("usage: portico-check "), err)
                self.assertEqual(last, "Try 'portico-check --help' for more.")


class DependencyWalk(unittest.TestCase):
    def test_needed_libraries_are_walked(self):
        status, out, _ = run("--json", ARGS.dependent_client)
        self.assertEqual(status, 1)
        [file] = json.loads(out)["files"]
        imports = {i["name"]: (i["verdict"], i["imported_by"]) for i in file["imports"]}
        # Found through $ORIGIN/../lib, as the dynamic linker finds it.
        [middle] = imports["cudaMalloc"][1]
        self.assertTrue(middle.endswith("/bin/../lib/libcheck_middle.so"), middle)
        self.assertEqual(os.path.realpath(middle), os.path.realpath(ARGS.middle))
        self.assertEqual(imports, {
            "cudaMalloc": ("forward", [middle]),
            "cuCtxCreate_v2": ("redirect", [middle]),
            "cudaMemcpy2DAsync": ("replace", [middle]),
            "__cudaRegisterFunction": ("runtime-internal", [ARGS.dependent_client]),
        })
        self.assertEqual(file["unresolved_libraries"], ["libcheck_vanished.so"])
        self.assertFalse(file["complete"])

    def test_text_reports_the_library_not_found(self):
        _, out, _ = run(ARGS.dependent_client)
        self.assertIn("  library not found: libcheck_vanished.so (needed by %s)\n"
                      "  incomplete: 1 needed library is not found, so what it imports is not "
                      "listed\n" % ARGS.dependent_client, out)
        self.assertTrue(out.endswith(", 1 library not found (incomplete)\n"), out)

    def test_a_library_not_found_fails_the_check_without_any_cuda_name(self):
        # The dependent client alone, its libraries (where its CUDA calls
        # are) left behind, and its own CUDA import renamed away.
        with tempfile.TemporaryDirectory() as folder:
            os.mkdir(os.path.join(folder, "bin"))
            app = os.path.join(folder, "bin", "app")
            with open(ARGS.dependent_client, "rb") as f:
                image = f.read()
            own = b"__cudaRegisterFunction\0"
            self.assertTrue(own in image)
            with open(app, "wb") as f:
                f.write(image.replace(own, b"__xuda" + own[6:]))
            status, out, _ = run("--json", app)
            self.assertEqual(status, 1)
            [file] = json.loads(out)["files"]
            self.assertEqual((file["imports"], file["complete"]), ([], False))
            # NVIDIA's runtime, beside them, is not found either: the
            # program would not start.
            self.assertEqual(set(file["unresolved_libraries"]),
                             {"libcheck_middle.so", "libcheck_vanished.so", "libcudart.so.12"})
            status, out, _ = run(app)
            self.assertEqual(status, 1)
            self.assertIn("  imports no CUDA names\n", out)
            self.assertIn("  incomplete: 2 needed libraries are not found, so what they import "
                          "is not listed\n", out)

    def test_another_cuda_major_version_gets_a_note(self):
        with tempfile.TemporaryDirectory() as folder:
            app = os.path.join(folder, "app")
            with open(ARGS.client, "rb") as f:
                image = f.read()
            needed = b"libcudart.so.12\0"
            self.assertTrue(needed in image)
            for major, note in ((13, True), (12, False)):
                with self.subTest(major=major):
                    with open(app, "wb") as f:
                        f.write(image.replace(needed, b"libcudart.so.%d\0" % major))
                    _, out, _ = run(app)
                    self.assertEqual(
                        "  note: built against CUDA 13 (libcudart.so.13); libportico.so presents "
                        "the CUDA 12 declarations; next: rebuild against CUDA 12's headers\n"
                        in out, note, out)
                    _, out, _ = run("--json", app)
                    self.assertEqual(json.loads(out)["files"][0]["cuda_major_versions"], [major])

    def test_lib_token_is_expanded_as_ldd_expands_it(self):
        ldd = shutil.which("ldd")
        if not ldd:
            self.skipTest("ldd is not installed")
        with tempfile.TemporaryDirectory() as folder:
            # The client's RUNPATH $ORIGIN/../lib becomes $ORIGIN/$LIB, and
            # its libraries move to where the linker takes that to be.
            app = os.path.join(folder, "app")
            with open(ARGS.dependent_client, "rb") as f:
                image = f.read()
            self.assertTrue(b"$ORIGIN/../lib\0" in image)
            with open(app, "wb") as f:
                f.write(image.replace(b"$ORIGIN/../lib\0", b"$ORIGIN/$LIB\0\0\0"))
            os.chmod(app, 0o755)
            ldd_out = subprocess.run([ldd, app], capture_output=True, text=True).stdout
            found = dict(re.findall(r"^\s+(\S+) => (\S+)", ldd_out, re.M))
            lib = "lib/x86_64-linux-gnu" if "/x86_64-linux-gnu/" in found.get("libc.so.6", "") \
                else "lib64"
            libs = os.path.join(folder, lib)
            os.makedirs(libs)
            middle_folder = os.path.dirname(ARGS.middle)
            for name in os.listdir(middle_folder):
                if ".so" in name:
                    shutil.copy(os.path.join(middle_folder, name), libs)
            ldd_out = subprocess.run([ldd, app], capture_output=True, text=True).stdout
            found = dict(re.findall(r"^\s+(\S+) => (\S+)", ldd_out, re.M))
            self.assertEqual(os.path.dirname(found["libcheck_middle.so"]), libs, ldd_out)
            _, out, _ = run("--json", app)
            [file] = json.loads(out)["files"]
            imports = {i["name"]: i["imported_by"] for i in file["imports"]}
            self.assertEqual(imports["cudaMalloc"], [found["libcheck_middle.so"]])
            self.assertEqual(file["unresolved_libraries"],
                             [name for name, path in found.items() if path == "not"])

    def test_glibc_hwcaps_subfolder_first_as_ld_so_searches_it(self):
        # A partial runtime library in H/glibc-hwcaps/x86-64-v2, a full one in
        # H: where the processor supports that level, ld.so takes the partial.
        portico = os.path.join(os.path.dirname(ARGS.drop_in), "libportico.so")
        with tempfile.TemporaryDirectory() as folder:
            level = os.path.join(folder, "glibc-hwcaps", "x86-64-v2")
            os.makedirs(level)
            shutil.copy(ARGS.halyard_partial, level)
            shutil.copy(ARGS.halyard_recording, folder)
            env = {"LD_LIBRARY_PATH": folder}
            taken = loaded_by_ld_so(ARGS.client, "libhalyard.so",
                                    dict(env, LD_PRELOAD=portico))
            self.assertIn(taken, (os.path.join(level, "libhalyard.so"),
                                  os.path.join(folder, "libhalyard.so")))
            _, out, _ = run("--json", ARGS.client, env=env)
            [file] = json.loads(out)["files"]
            self.assertEqual(file["runtime_library"]["path"], taken)
            present = {i["name"]: i["counterpart_present"] for i in file["imports"]}
            self.assertEqual(present["cudaGraphDebugDotPrint"], taken.startswith(level) is False)

    def test_deep_chain_under_a_memory_limit(self):
        with open(ARGS.check, "rb") as f:
            if b"__asan_init" in f.read():
                self.skipTest("a sanitizer build needs more address space than the limit")
        with tempfile.TemporaryDirectory() as folder:
            head = make_chain(folder, 5000)
            env = {"LD_LIBRARY_PATH": partial_folder()}
            status, out, err = run("--json", head, memory_limit=16 << 20, env=env)
            self.assertEqual((status, err), (0, ""))
            [file] = json.loads(out)["files"]
            [cuda_malloc] = [i for i in file["imports"] if i["name"] == "cudaMalloc"]
            self.assertEqual(len(cuda_malloc["imported_by"]), 5000)
            # Tighter still, it may run out: then it says so, never aborts.
            for megabytes in (12, 10, 8, 7, 6, 5, 4):
                with self.subTest(megabytes=megabytes):
                    status, out, err = run("--json", head, ARGS.middle,
                                           memory_limit=megabytes << 20, env=env)
                    if "error while loading shared libraries" in err:
                        continue  # the process could not even start
                    self.assertIn(status, (0, 1, 2), err)
                    self.assertNotIn("terminate", err)
                    for line in err.splitlines():
                        self.assertRegex(line, r"^portico-check: (.*: )?cannot allocate memory$")
                    if status == 1:
                        self.assertIn("cannot allocate memory", err)
                        document = json.loads(out)
                        self.assertEqual([e["reason"] for e in document["errors"]],
                                         ["cannot allocate memory"])
                        self.assertEqual([f["path"] for f in document["files"]], [ARGS.middle])

    def test_no_deps_reads_only_the_file(self):
        status, out, _ = run("--json", "--no-deps", ARGS.dependent_client)
        [file] = json.loads(out)["files"]
        self.assertEqual([i["name"] for i in file["imports"]], ["__cudaRegisterFunction"])
        self.assertEqual(file["unresolved_libraries"], [])


def make_chain(folder, depth):
    """depth copies of the middle library, each needing the next and with
    DT_RPATH $ORIGIN (passed on down the chain); the last needs the stub,
    libcudart.so.12, copied beside them, which the walk does not walk into."""
    shutil.copy(os.path.join(os.path.dirname(ARGS.middle), "libcudart.so.12"), folder)
    with open(ARGS.middle, "rb") as f:
        image = bytearray(f.read())
    stub = b"libcudart.so.12\0"
    assert image.count(stub) >= 1
    dynamic = section_data(SHT_DYNAMIC)(image)
    at = dynamic
    while struct.unpack_from("<q", image, at)[0] != 0:
        if struct.unpack_from("<q", image, at)[0] == 29:  # DT_RUNPATH becomes DT_RPATH
            struct.pack_into("<q", image, at, 15)
        at += 16
    image = bytes(image)
    for i in range(depth):
        needed = b"libcudart.so.12" if i == depth - 1 else b"libch%06d.so" % (i + 1)
        with open(os.path.join(folder, "libch%06d.so" % i), "wb") as f:
            f.write(image.replace(stub, needed.ljust(len(stub) - 1, b"\0") + b"\0"))
    return os.path.join(folder, "libch000000.so")


def elf_sections(image):
    shoff, = struct.unpack_from("<Q", image, 0x28)
    shnum, = struct.unpack_from("<H", image, 0x3c)
    for i in range(shnum):
        at = shoff + 64 * i
        sh_type, = struct.unpack_from("<I", image, at + 4)
        yield sh_type, at


def patched(offset_of, fmt, value):
    def patch(image):
        image = bytearray(image)
        struct.pack_into(fmt, image, offset_of(image), value)
        return bytes(image)
    return patch


def section_header(sh_type):
    return lambda image: next(at for t, at in elf_sections(image) if t == sh_type)


def section_data(sh_type):
    def offset(image):
        sh_offset, = struct.unpack_from("<Q", image, section_header(sh_type)(image) + 24)
        return sh_offset
    return offset


SHT_DYNAMIC, SHT_DYNSYM = 6, 11


def first_needed_entry(image):
    start = section_data(SHT_DYNAMIC)(image)
    at = start
    while struct.unpack_from("<q", image, at)[0] != 1:  # DT_NEEDED
        at += 16
    return at + 8


def dynamic_segment(image):
    """(file offset, size) of PT_DYNAMIC."""
    phoff, = struct.unpack_from("<Q", image, 0x20)
    phnum, = struct.unpack_from("<H", image, 0x38)
    for i in range(phnum):
        at = phoff + 56 * i
        if struct.unpack_from("<I", image, at)[0] == 2:  # PT_DYNAMIC
            return struct.unpack_from("<Q", image, at + 8)[0], \
                struct.unpack_from("<Q", image, at + 32)[0]
    raise AssertionError("no PT_DYNAMIC")


def every_dynamic_entry_0xff(image):
    offset, size = dynamic_segment(image)
    return image[:offset] + b"\xff" * size + image[offset + size:]


def string_table_entry(image):
    offset, _ = dynamic_segment(image)
    while struct.unpack_from("<q", image, offset)[0] != 5:  # DT_STRTAB
        offset += 16
    return offset + 8


# The dynamic segment as the loader reads it, broken where the sections
# still read well: (what, patch, what stderr says).
CORRUPT_DYNAMIC_SEGMENTS = [
    ("every entry 0xff", every_dynamic_entry_0xff,
     r"corrupt ELF object: dynamic segment: entry 0 has the tag 0xffffffffffffffff, which no "
     r"linker knows"),
    ("string table at 2^63", patched(string_table_entry, "<Q", 1 << 63),
     r"corrupt ELF object: dynamic segment: its string table \(DT_STRTAB 0x8000000000000000, "
     r"\d+ bytes\) lies in no loaded segment"),
]


# (what, how the client's bytes become the file, what stderr says; libelf's
# own words, in parentheses or last, are left out)
HOSTILE_IMAGES = [
    ("not ELF", lambda image: b"#!/bin/sh\necho hello\n", r"not an ELF file"),
    ("empty", lambda image: b"", r"not an ELF file \(it is empty\)"),
    ("the magic only", lambda image: image[:4], r"not an ELF file"),
    ("32-bit", patched(lambda image: 4, "<B", 1), r"a 32-bit ELF object, not x86-64"),
    ("big-endian", patched(lambda image: 5, "<B", 2), r"a big-endian ELF object, not x86-64"),
    ("another machine", patched(lambda image: 0x12, "<H", 183), r"an ELF object for machine 183, not x86-64"),
    ("relocatable", patched(lambda image: 0x10, "<H", 1), r"a relocatable object file, not an executable or shared library"),
    ("truncated header", lambda image: image[:40], r"truncated: the ELF header is incomplete"),
    ("truncated", lambda image: image[:len(image) // 2], r"corrupt ELF object: the section header table \(offset \d+, \d+ entries\) lies past the end"),
    ("section table past the end", lambda image: patched(lambda i: 0x28, "<Q", len(image) + 4096)(image),
     r"corrupt ELF object: the section header table \(offset \d+, \d+ entries\) lies past the end"),
    ("symbol name out of range", patched(lambda image: section_data(SHT_DYNSYM)(image) + 24, "<I", 0x7fffffff),
     r"corrupt ELF object: symbol name: no string at offset 2147483647 of the linked string table"),
    ("needed name out of range", patched(first_needed_entry, "<Q", 1 << 40),
     r"corrupt ELF object: dynamic segment: a name at offset \d+ lies past its string table"),
    ("symbols linked to no string table", patched(lambda image: section_header(SHT_DYNSYM)(image) + 40, "<I", 0),
     r"corrupt ELF object: symbol name: no string at offset \d+ of the linked string table"),
    ("symbol table past the end", patched(lambda image: section_header(SHT_DYNSYM)(image) + 24, "<Q", 1 << 40),
     r"corrupt ELF object: dynamic symbol table: "),
]


class HostileInputs(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        os.chmod(self.folder, 0o755)
        with open(ARGS.client, "rb") as f:
            self.client_image = f.read()

    def tearDown(self):
        shutil.rmtree(self.folder)

    def assertRefused(self, path, reason, *options, user=None, operation=None):
        """portico-check options... path (or path as the runtime library) fails.

        The message names the path in front of the reason, or, for a failed
        open or read, as "open PATH: reason"."""
        args = [*options, path] if "--halyard" not in options else [*options, path, ARGS.client]
        status, out, err = run(*args, user=user)
        self.assertEqual(status, 2, err)
        named = (operation + " " if operation else "") + re.escape(path) + ": " + reason
        self.assertRegex(err, r"^portico-check: " + named)
        if "--json" in options:  # the object still comes, with the error in it
            document = json.loads(out)
            self.assertEqual(document["files"], [])
            [error] = document["errors"]
            self.assertEqual(error["path"], path)
            self.assertRegex(error["reason"], "^" + named)
        else:
            self.assertEqual(out, "")

    def test_a_dynamic_segment_the_loader_cannot_parse(self):
        for what, patch, reason in CORRUPT_DYNAMIC_SEGMENTS:
            with self.subTest(what=what):
                path = os.path.join(self.folder, what.replace(" ", "_"))
                with open(path, "wb") as f:
                    f.write(patch(self.client_image))
                os.chmod(path, 0o755)
                # The program itself does not get to main.
                started = subprocess.run([path], capture_output=True)
                self.assertNotEqual(started.returncode, 0)
                self.assertRefused(path, reason)
                self.assertRefused(path, reason, "--json")

    def test_images(self):
        for what, make, reason in HOSTILE_IMAGES:
            with self.subTest(what=what):
                path = os.path.join(self.folder, what.replace(" ", "_"))
                with open(path, "wb") as f:
                    f.write(make(self.client_image))
                self.assertRefused(path, reason)
                self.assertRefused(path, reason, "--json")
                self.assertRefused(path, reason, "--halyard")  # as the runtime library

    def test_files(self):
        cases = [
            ("static executable", ARGS.static_client, None,
             r"no dynamic section: nothing is imported dynamically"),
            ("directory", self.folder, None, r"is a directory"),
            ("missing", os.path.join(self.folder, "absent"), "open",
             r"no such file or directory"),
        ]
        for what, path, operation, reason in cases:
            with self.subTest(what=what):
                self.assertRefused(path, reason, operation=operation)
                self.assertRefused(path, reason, "--json", operation=operation)
        # The library --halyard names is opened as any FILE is.
        self.assertRefused(os.path.join(self.folder, "absent"), r"no such file or directory",
                           "--halyard", operation="open")

    def test_unreadable_file(self):
        path = os.path.join(self.folder, "unreadable")
        shutil.copy(ARGS.client, path)
        os.chmod(path, 0)
        user = None
        if os.geteuid() == 0:  # permissions bind only an unprivileged process
            check = os.path.join(self.folder, "portico-check")
            shutil.copy(ARGS.check, check)
            user = (NOBODY, check)
        self.assertRefused(path, r"permission denied", user=user, operation="open")

    def test_counts_past_the_cap_are_refused(self):
        def many_sections(image, path):
            shoff, = struct.unpack_from("<Q", image, 0x28)
            image = bytearray(image)
            struct.pack_into("<H", image, 0x3c, 0)  # the count is in the first header
            struct.pack_into("<Q", image, shoff + 32, 4_000_000)
            return image, shoff + 64 * 4_000_000

        def many_symbols(image, path):
            at = section_header(SHT_DYNSYM)(image)
            image = bytearray(image)
            struct.pack_into("<Q", image, at + 32, 24 * 5_000_000)
            offset, = struct.unpack_from("<Q", image, at + 24)
            return image, offset + 24 * 5_000_000

        cases = [
            ("sections", many_sections,
             r"corrupt ELF object: 4000000 section headers, more than the 65536"),
            ("symbols", many_symbols,
             r"corrupt ELF object: dynamic symbol table: 5000000 symbols, more than the 4194304"),
        ]
        for what, make, reason in cases:
            with self.subTest(what=what):
                path = os.path.join(self.folder, what)
                image, size = make(self.client_image, path)
                with open(path, "wb") as f:
                    f.write(image)
                    f.truncate(max(size, len(image)))  # sparse: all of it fits
                self.assertRefused(path, reason)

    def test_a_file_rewritten_while_it_is_read(self):
        # A copy of portico-check itself: large enough for the rewrite to
        # overlap a read often. Each run ends with a report or a reason.
        victim = os.path.join(self.folder, "victim")
        with open(ARGS.check, "rb") as f:
            image = f.read()
        with open(victim, "wb") as f:
            f.write(image)
        done = threading.Event()

        def rewrite():
            while not done.is_set():
                with open(victim, "r+b") as f:
                    f.truncate(0)
                    for at in range(0, len(image), 1 << 16):
                        f.write(image[at:at + (1 << 16)])
                        f.flush()

        writer = threading.Thread(target=rewrite)
        writer.start()
        try:
            outcomes = set()
            for _ in range(150):
                status, out, err = run("--no-deps", "--json", victim)
                self.assertIn(status, (0, 1, 2), err)
                json.loads(out)
                outcomes.add(status)
        finally:
            done.set()
            writer.join()

    def test_control_bytes_are_escaped_in_text(self):
        path = os.path.join(self.folder, "red\x1b[31m")
        with open(path, "wb") as f:
            f.write(self.client_image.replace(b"cudaMalloc\0", b"cuda\x1balloc\0"))
        status, out, err = run(path)
        self.assertNotIn("\x1b", out + err)
        self.assertIn(self.folder + "/red\\x1b[31m:\n", out)
        self.assertIn("    cuda\\x1balloc ", out)
        status, out, err = run(path + "\x07")
        self.assertEqual(err, "portico-check: open %s/red\\x1b[31m\\x07: "
                         "no such file or directory\n" % self.folder)
        # JSON escapes them its own way.
        _, out, _ = run("--json", path)
        self.assertIn("cuda\u001balloc", [i["name"] for i in json.loads(out)["files"][0]["imports"]])

    def test_a_report_that_cannot_be_written(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        for options in ([], ["--json"]):
            with self.subTest(options=options), open("/dev/full", "w") as full:
                result = subprocess.run([ARGS.check, *options, ARGS.client], stdout=full,
                                        stderr=subprocess.PIPE, text=True)
                self.assertEqual((result.returncode, result.stderr),
                                 (2, "portico-check: cannot write the report: "
                                     "no space left on device\n"))

    def test_good_files_are_reported_beside_a_bad_one(self):
        bad = os.path.join(self.folder, "bad")
        with open(bad, "wb") as f:
            f.write(b"not ELF")
        status, out, err = run("--json", ARGS.middle, bad)
        self.assertEqual(status, 2)
        self.assertIn(bad + ": not an ELF file", err)
        self.assertEqual([f["path"] for f in json.loads(out)["files"]], [ARGS.middle])


def system_has_a_runtime_library():
    """Whether this machine's linker would find a libhalyard.so of its own."""
    cache = subprocess.run(["ldconfig", "-p"], capture_output=True, text=True).stdout \
        if shutil.which("ldconfig") else ""
    return "libhalyard.so " in cache or any(
        os.path.exists(os.path.join(d, "libhalyard.so"))
        for d in ("/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib", "/usr/lib"))


class RuntimeLibrary(unittest.TestCase):
    """libportico.so followed to libhalyard.so, for a client linked against it."""

    def setUp(self):
        self.portico = os.path.join(os.path.dirname(os.path.dirname(ARGS.link_stub)),
                                    "libportico.so")
        self.stub_folder = os.path.dirname(ARGS.link_stub)

    def check(self, *options, env=None):
        status, out, _ = run("--json", *options, ARGS.portico_client, env=env)
        [file] = json.loads(out)["files"]
        _, text, _ = run(*options, ARGS.portico_client, env=env)
        return status, file, text

    def test_found_where_the_dynamic_linker_finds_it(self):
        status, file, text = self.check(env={"LD_LIBRARY_PATH": partial_folder()})
        self.assertEqual(status, 0, text)
        self.assertEqual(file["runtime_library"],
                         {"status": "found", "path": ARGS.halyard_partial, "given": False,
                          "needed_by": self.portico})
        self.assertEqual({i["name"]: i["counterpart_present"] for i in file["imports"]},
                         {"cudaMalloc": True, "cuCtxCreate_v2": True})
        self.assertIn("  runtime library: %s (needed by %s)\n"
                      % (ARGS.halyard_partial, self.portico), text)

    def test_not_found(self):
        if system_has_a_runtime_library():
            self.skipTest("this machine's linker finds a libhalyard.so of its own")
        with tempfile.TemporaryDirectory() as empty:
            status, file, text = self.check(env={"LD_LIBRARY_PATH": empty})
        self.assertEqual(status, 1)
        self.assertEqual(file["runtime_library"],
                         {"status": "not-found", "path": "libhalyard.so", "given": False,
                          "needed_by": self.portico})
        self.assertEqual({i["counterpart_present"] for i in file["imports"]}, {None})
        self.assertIn("  runtime library not found: libhalyard.so (needed by %s); next: install "
                      "it where the dynamic linker finds it (then run ldconfig), or run with "
                      "LD_LIBRARY_PATH=ITS_FOLDER\n" % self.portico, text)
        self.assertTrue(text.endswith(", 1 runtime library not usable\n"), text)

    def test_the_link_stub_found_or_given(self):
        for what, options, env, status_text in (
                ("found", [], {"LD_LIBRARY_PATH": self.stub_folder},
                 "(needed by %s)" % self.portico),
                ("given", ["--halyard", ARGS.link_stub], None, "(given)")):
            with self.subTest(what=what):
                status, file, text = self.check(*options, env=env)
                self.assertEqual(status, 1)
                self.assertEqual((file["runtime_library"]["status"],
                                  file["runtime_library"]["path"]), ("link-stub", ARGS.link_stub))
                # Every counterpart is there, and they answer 34: none is
                # reported present.
                self.assertEqual({i["counterpart_present"] for i in file["imports"]}, {None})
                self.assertIn("  runtime library is the link stub: %s %s answers 34 (stub "
                              "library) to every call that returns a status; next: "
                              % (ARGS.link_stub, status_text), text)


class NvidiaLibraries(unittest.TestCase):
    """A needed NVIDIA library: what the program does, started, is the verdict."""

    def start(self, env):
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("LD_LIBRARY_PATH", "LD_PRELOAD")}
        environment.update(env)
        result = subprocess.run([ARGS.driver_client], capture_output=True, text=True,
                                env=environment)
        return result.returncode, result.stdout, result.stderr

    def test_not_found_fails_as_the_program_fails(self):
        if any("libcuda.so.1 " in line for line in linker_cache_listing()):
            self.skipTest("this machine's linker finds a libcuda.so.1 of its own")
        halyard = os.path.dirname(ARGS.halyard_recording)
        portico = os.path.join(os.path.dirname(ARGS.drop_in), "libportico.so")
        # Preloading libportico.so does not satisfy the needed name.
        for env in ({"LD_LIBRARY_PATH": halyard},
                    {"LD_LIBRARY_PATH": halyard, "LD_PRELOAD": portico}):
            with self.subTest(env=env):
                status, _, err = self.start(env)
                self.assertEqual(status, 127, err)
                self.assertIn("libcuda.so.1: cannot open shared object file", err)
        status, out, _ = run("--json", ARGS.driver_client, env={"LD_LIBRARY_PATH": halyard})
        self.assertEqual(status, 1)
        [file] = json.loads(out)["files"]
        self.assertEqual((file["unresolved_libraries"], file["complete"]),
                         (["libcuda.so.1"], True))
        status, text, _ = run(ARGS.driver_client, env={"LD_LIBRARY_PATH": halyard})
        self.assertEqual(status, 1)
        self.assertIn(
            "  library not found: libcuda.so.1 (needed by %s): the program does not start "
            "without it, and a preloaded libportico.so does not stand in for a needed name; "
            "next: run with LD_LIBRARY_PATH=%s (libportico.so under NVIDIA's names), or install "
            "NVIDIA's library\n" % (ARGS.driver_client, ARGS.drop_in_installed), text)
        self.assertNotIn("incomplete", text)

    def test_started_through_the_drop_in_folder(self):
        halyard = os.path.dirname(ARGS.halyard_recording)
        env = {"LD_LIBRARY_PATH": ARGS.drop_in + ":" + halyard}
        status, out, err = self.start(env)
        self.assertEqual((status, out), (0, "wcuInit\n"), err)
        status, out, _ = run("--json", ARGS.driver_client, env=env)
        self.assertEqual(status, 0, out)
        [file] = json.loads(out)["files"]
        self.assertEqual(file["unresolved_libraries"], [])
        self.assertEqual(file["runtime_library"],
                         {"status": "found", "path": os.path.join(halyard, "libhalyard.so"),
                          "given": False,
                          "needed_by": os.path.join(ARGS.drop_in, "libcuda.so.1")})
        self.assertEqual([(i["name"], i["verdict"], i["counterpart_present"])
                          for i in file["imports"]], [("cuInit", "forward", True)])


def loaded_by_ld_so(program, name, env):
    """The file ld.so loads for a needed name, from its own account
    (LD_DEBUG=libs): the last file tried for it."""
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("LD_LIBRARY_PATH", "LD_PRELOAD")}
    environment.update(env, LD_DEBUG="libs")
    err = subprocess.run([program], capture_output=True, text=True, env=environment).stderr
    taken, searching = None, False
    for line in err.splitlines():
        text = line.split(":", 1)[-1].strip()
        if text.startswith("find library="):
            searching = text.startswith("find library=%s " % name)
        elif searching and text.startswith("trying file="):
            taken = text[len("trying file="):]
    return taken


def linker_cache_listing():
    ldconfig = shutil.which("ldconfig") or "/sbin/ldconfig"
    if not os.path.exists(ldconfig):
        return []
    return subprocess.run([ldconfig, "-p"], capture_output=True, text=True).stdout.splitlines()


class CudaProgram(unittest.TestCase):
    def test_kernel_launch_names_are_runtime_internal(self):
        status, out, _ = run("--json", ARGS.cuda_program)
        self.assertEqual(status, 1)
        [file] = json.loads(out)["files"]
        imports = {i["name"]: i for i in file["imports"]}
        self.assertEqual((imports["cudaMalloc"]["verdict"], imports["cudaMalloc"]["counterpart"]),
                         ("forward", "wcudaMalloc"))
        internal = {n: i["verdict"] for n, i in imports.items() if n.startswith("__cuda")}
        self.assertIn("__cudaRegisterFatBinary", internal)
        self.assertEqual(set(internal.values()), {"runtime-internal"})
        # The versions its imports ask for, as the text gives them, and the
        # CUDA major version they tell.
        [version] = imports["__cudaRegisterFatBinary"]["versions"]
        major = int(re.fullmatch(r"libcudart\.so\.(\d+)", version).group(1))
        self.assertEqual(file["cuda_major_versions"], [major])
        _, text, _ = run(ARGS.cuda_program)
        self.assertIn("__cudaRegisterFatBinary  imported by %s [%s]\n"
                      % (ARGS.cuda_program, version), text)
        self.assertEqual("  note: built against CUDA %d" % major in text, major != 12)
        # NVIDIA's runtime library is found, not walked into.
        self.assertEqual({p for i in imports.values() for p in i["imported_by"]},
                         {ARGS.cuda_program})
        self.assertEqual(file["runtime_linked_in"], [])

    def test_the_default_build_has_the_runtime_linked_in(self):
        status, out, _ = run("--json", ARGS.cuda_program_static)
        self.assertEqual(status, 1)
        [file] = json.loads(out)["files"]
        self.assertEqual(file["imports"], [])
        [runtime] = file["runtime_linked_in"]
        self.assertEqual((runtime["path"], runtime["driver_library"]),
                         (ARGS.cuda_program_static, "libcuda.so.1"))
        self.assertGreater(runtime["defined_entries"], 100)
        self.assertEqual(len(runtime["examples"]), 3)
        # nvcc records its own release in the fatbinary.
        [major] = file["cuda_major_versions"]
        _, text, _ = run(ARGS.cuda_program_static)
        self.assertIn("  runtime-linked-in (1): ", text)
        self.assertEqual("  note: built against CUDA %d (compiled by the nvcc of CUDA %d)"
                         % (major, major) in text, major != 12, text)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ("check", "client", "dependent-client", "middle", "static-client",
                   "builtin-runtime", "driver-loader", "portico-client", "link-stub",
                   "halyard-partial", "partial-omissions", "man-page", "driver-client",
                   "drop-in", "drop-in-installed", "halyard-recording", "fetching-client",
                   "interposer", "runtime-opener"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--cuda-program")
    parser.add_argument("--cuda-program-static")
    parser.add_argument("group")
    ARGS = parser.parse_args()
    if ARGS.group == "CudaProgram" and not ARGS.cuda_program:
        print("nvcc (the CUDA toolkit) not found: skipped")
        sys.exit(77)
    unittest.main(argv=[sys.argv[0], "-v", ARGS.group])


if __name__ == "__main__":
    main()
