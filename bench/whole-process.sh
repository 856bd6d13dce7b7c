#!/usr/bin/env bash
# Whole-process figures: kavlo loading a 128 KiB image on the simulated emulator, as binary
# with and without verify, and as Intel HEX and S28 beside srec_cat reading the same file; then
# a --compare and a --save of the same 128 KiB against the load, and what the progress line
# costs them with stderr on a terminal.
# Usage: bench/whole-process.sh [build/kavlo] [runs]
set -euo pipefail
kavlo=$(realpath "${1:-build/kavlo}")
runs=${2:-20}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
head -c 131072 /dev/urandom > image.bin
objcopy -I binary -O ihex image.bin image.hex
srec_cat image.bin -binary -o image.s28 -motorola -address-length=3 > /dev/null
export KAVLO_PORTS=sim:$dir/memory.bin KAVLO_RECORD_DIR=$dir/records

# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }

# Median wall time of a command over the runs, in milliseconds.
median_ms() {
  local start end times=()
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$@" > /dev/null 2>&1
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | median | awk '{ printf "%.2f", $1 / 1000 }'
}
peak_kb() { /usr/bin/time -f %M -o "$dir/time" "$@" > /dev/null 2>&1; cat "$dir/time"; }

printf '%-38s %8s %10s\n' "command" "ms" "peak KB"
row() { printf '%-38s %8s %10s\n' "$1" "$(median_ms "${@:2}")" "$(peak_kb "${@:2}")"; }
row "kavlo image.bin" "$kavlo" image.bin
row "kavlo image.bin -v" "$kavlo" image.bin -v
row "kavlo image.hex -h" "$kavlo" image.hex -h
row "srec_cat image.hex -intel (to binary)" srec_cat image.hex -intel -o /dev/null -binary
row "kavlo image.s28 -s" "$kavlo" image.s28 -s
row "srec_cat image.s28 (to binary)" srec_cat image.s28 -o /dev/null -binary
"$kavlo" image.bin > /dev/null  # the compares find the image in place
row "kavlo image.bin --compare" "$kavlo" image.bin --compare
row "kavlo image.hex -h --compare" "$kavlo" image.hex -h --compare
row "kavlo saved.bin --save 0 1FFFF" "$kavlo" saved.bin --save 0 1FFFF
row "kavlo saved.hex -h --save 0 1FFFF" "$kavlo" saved.hex -h --save 0 1FFFF
row "kavlo saved.s28 -s --save 0 1FFFF" "$kavlo" saved.s28 -s --save 0 1FFFF

# The ratio kavlo / srec_cat with the two run by turns, so that the machine's drift hits both.
ratio() {
  local a b start mid end ta=() tb=()
  for _ in $(seq "$runs"); do
    start=$(date +%s%N); "$kavlo" "$1" "$2" > /dev/null 2>&1
    mid=$(date +%s%N); srec_cat "$1" "${@:3}" -o /dev/null -binary > /dev/null 2>&1
    end=$(date +%s%N)
    ta+=($(( (mid - start) / 1000 ))); tb+=($(( (end - mid) / 1000 )))
  done
  a=$(printf '%s\n' "${ta[@]}" | median)
  b=$(printf '%s\n' "${tb[@]}" | median)
  awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f\n", a / b }'
}
echo "ratio kavlo/srec_cat, Intel HEX: $(ratio image.hex -h -intel)"
echo "ratio kavlo/srec_cat, S28:       $(ratio image.s28 -s)"

# The ratio with stderr on a terminal / on /dev/null, both run by turns inside script(1) with
# stdout on /dev/null: what the progress line's bookkeeping costs a compare or a save.
on_terminal() {
  local a b ta=() tb=() command
  command=$(printf '%q ' "$kavlo" "$@")
  for _ in $(seq "$runs"); do
    ta+=($(script -qec "s=\$(date +%s%N); $command > /dev/null; e=\$(date +%s%N); echo \$(( (e - s) / 1000 ))" /dev/null | tr -d '\r'))
    tb+=($(script -qec "s=\$(date +%s%N); $command > /dev/null 2>&1; e=\$(date +%s%N); echo \$(( (e - s) / 1000 ))" /dev/null | tr -d '\r'))
  done
  a=$(printf '%s\n' "${ta[@]}" | median)
  b=$(printf '%s\n' "${tb[@]}" | median)
  awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f\n", a / b }'
}
echo "ratio stderr terminal/null, --compare: $(on_terminal image.bin --compare)"
echo "ratio stderr terminal/null, --save:    $(on_terminal saved.bin --save 0 1FFFF)"
