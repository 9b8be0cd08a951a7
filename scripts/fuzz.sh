#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for
# FUZZ_SECONDS (default 60) on top of the seed corpus. A crash, a broken
# invariant or a hang fails the run; the input that did it is left in
# build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -DREGPRUNE_PORTICO_FUZZ=ON -DREGPRUNE_PORTICO_BUILD_TESTS=OFF \
  -DREGPRUNE_PORTICO_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Each target: its name, the folder of its binary under the build tree, its
# seed corpus, and its dictionary (- for none).
targets=(
  "rule_file_fuzzer rewriter/fuzzing rewriter/fuzzing/corpus/rule_file rewriter/fuzzing/yaml_and_regex.dict"
  "rewriting_fuzzer rewriter/fuzzing rewriter/fuzzing/corpus/rewriting rewriter/fuzzing/yaml_and_regex.dict"
  "cut_mapping_fuzzer rewriter/check/fuzzing rewriter/fuzzing/corpus/rewriting rewriter/fuzzing/yaml_and_regex.dict"
  "elf_reader_fuzzer forwarding/check/fuzzing $build/forwarding/check/fuzzing/corpus -"
  "source_scan_fuzzer forwarding/check/fuzzing forwarding/check/tests/mixed_verdicts_tree -"
)
names=()
for entry in "${targets[@]}"; do names+=("${entry%% *}"); done
cmake --build "$build" -j "$(nproc)" --target "${names[@]}"
mkdir -p "$build/findings"
for entry in "${targets[@]}"; do
  read -r target binary_dir seeds dict <<<"$entry"
  corpus="$build/corpus/${target%_fuzzer}"
  mkdir -p "$corpus"
  dict_option=()
  [[ $dict != - ]] && dict_option=(-dict="$dict")
  echo "fuzz: $target for ${seconds}s"
  "$build/$binary_dir/$target" "$corpus" "$seeds" \
    "${dict_option[@]}" -max_total_time="$seconds" -max_len=4096 \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$target-" 2>"$build/$target.log" || {
      tail -n 40 "$build/$target.log"; echo "fuzz: $target FAILED"; exit 1; }
  grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)|cov:' \
    "$build/$target.log" | tail -n 4
done
