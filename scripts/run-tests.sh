#!/usr/bin/env bash
# Sets everything up and runs every test:
#   1. the test suite in the ordinary build (build/);
#   2. the test suite again with AddressSanitizer and UndefinedBehaviorSanitizer
#      (build-sanitize/);
#   3. regprune-check's tests with ThreadSanitizer (build-tsan/), which checks
#      files on several threads;
#   4. regprune's command-line tests under valgrind's memcheck, on a shared
#      build of the program (build-valgrind/);
#   5. the tests on inputs larger than 2 GiB;
#   6. each fuzz target for FUZZ_SECONDS (default 60) on its seed corpus.
# `--quick` runs step 1 only. Extra CMake arguments come from $CMAKE_ARGS.
set -euo pipefail
cd "$(dirname "$0")/.."

extra_packages=(valgrind clang libclang-rt-dev lintian)
if [[ ${1:-} != --quick ]]; then
  SETUP_EXTRA_PACKAGES="${extra_packages[*]}" bash scripts/setup.sh
else
  bash scripts/setup.sh
fi
ctest --test-dir build --output-on-failure -j "$(nproc)"
[[ ${1:-} == --quick ]] && exit 0

echo "== sanitizers"
BUILD_DIR=build-sanitize CMAKE_ARGS="${CMAKE_ARGS:-} -DREGPRUNE_PORTICO_SANITIZE=ON -DREGPRUNE_PORTICO_BUILD_BENCH=OFF" \
  bash scripts/setup.sh
ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)"

# Only what regprune-check's tests need; its own runs of regprune-check are
# ThreadSanitizer's too, and a report fails the run (exit status 66).
echo "== ThreadSanitizer over regprune-check's tests"
BUILD_DIR=build-tsan SETUP_TARGETS="regprune_check_tests" \
  CMAKE_ARGS="${CMAKE_ARGS:-} -DREGPRUNE_PORTICO_SANITIZE_THREAD=ON -DREGPRUNE_PORTICO_BUILD_BENCH=OFF" \
  bash scripts/setup.sh
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" build-tsan/rewriter/check/regprune_check_tests --gtest_brief=1

# A shared build of the program: valgrind follows the heap through the shared
# C library, which a static program does not load. (The unprivileged variants
# stay out: nobody may not read the build tree, and valgrind could not read its
# suppressions there.)
echo "== valgrind over the command-line tests"
# shellcheck disable=SC2086
cmake -S . -B build-valgrind -DREGPRUNE_PORTICO_STATIC_PROGRAMS=OFF -DREGPRUNE_PORTICO_BUILD_BENCH=OFF \
  ${CMAKE_ARGS:-} >/dev/null
cmake --build build-valgrind -j "$(nproc)" --target regprune regprune_tests
REGPRUNE_TEST_WRAPPER="$(command -v valgrind) -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect --suppressions=$PWD/rewriter/tests/valgrind.supp" \
  build-valgrind/rewriter/regprune_tests --gtest_filter='Cli.*' --gtest_brief=1

echo "== inputs larger than 2 GiB"
REGPRUNE_LARGE_TESTS=1 build/rewriter/regprune_tests --gtest_filter='Large*' --gtest_brief=1
REGPRUNE_LARGE_TESTS=1 build/rewriter/check/regprune_check_tests --gtest_filter='Large*' --gtest_brief=1

echo "== fuzzing"
bash scripts/fuzz.sh
