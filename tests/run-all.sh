#!/usr/bin/env bash
# Builds and runs every test: the release build, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a bounded run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cmake --preset default
cmake --build build -j"$jobs"
ctest --test-dir build -j"$jobs" --output-on-failure

cmake --preset sanitize
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-sanitize -j"$jobs" --output-on-failure

cmake --preset fuzz
cmake --build build-fuzz -j"$jobs"
seconds=${KAVLO_FUZZ_SECONDS:-20}
for target in build-fuzz/fuzz/fuzz_*; do
  name=$(basename "$target")
  corpus=$(mktemp -d)
  cp fuzz/corpus/"${name#fuzz_}"/* "$corpus"/ 2>/dev/null || true
  echo "fuzzing $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -print_final_stats=0 "$corpus" 2>&1 | tail -n 2
  rm -rf "$corpus"
done
