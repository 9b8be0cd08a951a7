#!/usr/bin/env bash
# Sets everything up, then runs regprune on the shipped example, finding the
# rule file through RIVO_PATH as an installed toolkit would, and shows what
# changed. Builds only the program, so a first run takes seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
SETUP_TARGETS=regprune bash scripts/setup.sh
out=$(mktemp --suffix=.cu)
RIVO_PATH="$PWD/examples/toolkit" build/rewriter/regprune examples/saxpy.cu "$out"
echo "regprune examples/saxpy.cu -> $out (rules: examples/toolkit/bin/conf_regex.yaml)"
diff -u examples/saxpy.cu "$out" || true
