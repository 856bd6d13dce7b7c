#!/usr/bin/env bash
# Checks the formatting, then builds and runs every test: the release build (with clang-tidy over
# its sources), the same tests under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer, and a bounded run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# Every source as the repository's .clang-format has it.
find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run --Werror
# The manual page as groff reads it, without a warning.
manual_warnings=$(groff -Tascii -man -ww man/kavlo.1 2>&1 > /dev/null)
if [ -n "$manual_warnings" ]; then
  echo "$manual_warnings" >&2
  exit 1
fi

cmake --preset default
cmake --build build -j"$jobs"
ctest --test-dir build -j"$jobs" --output-on-failure
# Each test binary once more, whole and in a shuffled order, so that no test leans on another.
for binary in build/tests/*_tests; do
  "$binary" --gtest_shuffle --gtest_brief=1
done

# Bug-prone patterns, performance and function size, as .clang-tidy lists them: any finding fails.
run-clang-tidy -j "$jobs" -p build -quiet "$PWD/src/" > build/clang-tidy.log 2>&1 || true
if grep -qE 'warning:|error:' build/clang-tidy.log; then
  grep -E -A3 'warning:|error:' build/clang-tidy.log
  echo "clang-tidy has findings" >&2
  exit 1
fi

cmake --preset sanitize
cmake --build build-sanitize -j"$jobs"
ctest --test-dir build-sanitize -j"$jobs" --output-on-failure

cmake --preset fuzz
cmake --build build-fuzz -j"$jobs"
seconds=${KAVLO_FUZZ_SECONDS:-20}
# Each target on a copy of its seeds; crash files and the log stay in a temporary folder. Any
# sanitizer report fails the run, also one the fuzzer survived.
for target in build-fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  work=$(mktemp -d)
  mkdir "$work/corpus" "$work/artifacts"
  cp fuzz/corpus/"${name#fuzz_}"/* "$work/corpus"/ 2>/dev/null || true
  echo "fuzzing $name for ${seconds}s"
  status=0
  "$target" -max_total_time="$seconds" -print_final_stats=0 -artifact_prefix="$work/artifacts/" \
    "$work/corpus" > "$work/log" 2>&1 || status=$?
  if [ "$status" -ne 0 ] || grep -qE 'runtime error:|==ERROR:|SUMMARY: [A-Za-z]*Sanitizer' "$work/log"; then
    cat "$work/log"
    ls -l "$work/artifacts"
    echo "fuzzing $name failed (exit $status); crash files in $work/artifacts" >&2
    exit 1
  fi
  tail -n 1 "$work/log"
  rm -rf "$work"
done
