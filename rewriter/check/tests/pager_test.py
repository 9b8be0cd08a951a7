#!/usr/bin/env python3
"""regprune-check --diff on a pseudo-terminal: paged as git diff pages, never
when standard output is no terminal, and coloured as asked.

usage: pager_test.py --check BIN
"""
import argparse
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None
RULES = "match:\n  - expstr: '<<<[^>]*>>>'\n    group_remove: ['(,\\s*0)>>>']\n"
SOURCE = "k<<<1, 1, 0>>>();\n"
DIFF_LINE = "-k<<<1, 1, 0>>>();"


class Pager(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="pager_test.")
        for name, text in (("rules.yaml", RULES), ("a.cu", SOURCE)):
            with open(os.path.join(self.folder, name), "w") as f:
                f.write(text)
        # A pager that records what it was given and how it was called.
        self.recorder = os.path.join(self.folder, "recorder")
        with open(self.recorder, "w") as f:
            f.write('#!/bin/sh\necho "$0 $*" > "%s/called"\ncat > "%s/paged"\n'
                    % (self.folder, self.folder))
        os.chmod(self.recorder, 0o755)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def read(self, name):
        path = os.path.join(self.folder, name)
        if not os.path.exists(path):
            return None
        with open(path) as f:
            return f.read()

    def run_on_terminal(self, args, environment, stdout_on_terminal=True):
        """Runs the program with standard output (and error) a pseudo-terminal;
        what the terminal showed, and standard output where it was a pipe."""
        main, secondary = pty.openpty()
        env = {k: v for k, v in os.environ.items() if k not in ("PAGER", "NO_COLOR")}
        env.update({"TERM": "xterm", "RIVO_PATH": "", "VELA_PATH": ""})
        env.update(environment)
        child = subprocess.Popen(
            [ARGS.check, *args], cwd=self.folder, env=env, stdin=subprocess.DEVNULL,
            stdout=secondary if stdout_on_terminal else subprocess.PIPE, stderr=secondary)
        os.close(secondary)
        shown = b""
        while True:
            ready, _, _ = select.select([main], [], [], 20)
            if not ready:
                child.kill()
                self.fail("the run did not end")
            try:
                chunk = os.read(main, 65536)
            except OSError:  # the terminal's last writer has gone
                break
            if not chunk:
                break
            shown += chunk
        piped = ""
        if child.stdout:
            piped = child.stdout.read().decode()
            child.stdout.close()
        self.assertEqual(child.wait(timeout=20), 0)
        os.close(main)
        return shown.decode(), piped

    def test_a_diff_on_a_terminal_goes_through_pager_with_its_colours(self):
        shown, _ = self.run_on_terminal(["--diff", "rules.yaml", "a.cu"],
                                        {"PAGER": self.recorder})
        paged = self.read("paged")
        self.assertIsNotNone(paged, shown)
        self.assertIn("\033[31m" + DIFF_LINE, paged)
        # Standard error on the same terminal goes through it too, as git does.
        self.assertIn("1 of 1 files would change", paged)
        self.assertNotIn(DIFF_LINE, shown)

    def test_less_FRX_where_PAGER_is_unset(self):
        bin_folder = os.path.join(self.folder, "bin")
        os.mkdir(bin_folder)
        os.symlink(self.recorder, os.path.join(bin_folder, "less"))
        self.run_on_terminal(["--diff", "rules.yaml", "a.cu"],
                             {"PATH": bin_folder + ":" + os.environ["PATH"]})
        self.assertTrue(self.read("called").endswith("less -FRX\n"), self.read("called"))
        self.assertIn(DIFF_LINE, self.read("paged"))

    def test_never_paged_when_not_asked_or_not_on_a_terminal(self):
        cases = [
            (["--diff", "--no-pager"], {"PAGER": self.recorder}, True),
            (["--diff"], {"PAGER": ""}, True),
            (["--diff"], {"PAGER": "cat"}, True),
            (["--diff"], {"PAGER": self.recorder}, False),
            ([], {"PAGER": self.recorder}, True),
        ]
        for options, environment, on_terminal in cases:
            with self.subTest(options=options, environment=environment, terminal=on_terminal):
                shown, piped = self.run_on_terminal(options + ["rules.yaml", "a.cu"],
                                                    environment, on_terminal)
                self.assertIsNone(self.read("paged"))
                self.assertIn(DIFF_LINE if options else "rule 1 cuts", shown + piped)

    def test_color_always_colours_a_diff_piped_to_a_pager(self):
        # The man page's example: --color=always ... | less -R.
        run = subprocess.run(
            [ARGS.check, "--diff", "--color=always", "rules.yaml", "a.cu"], cwd=self.folder,
            capture_output=True, env={**os.environ, "RIVO_PATH": "", "VELA_PATH": ""})
        self.assertIn("\033[31m" + DIFF_LINE, run.stdout.decode())
        run = subprocess.run([ARGS.check, "--diff", "rules.yaml", "a.cu"], cwd=self.folder,
                             capture_output=True)
        self.assertNotIn("\033[", run.stdout.decode())


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
