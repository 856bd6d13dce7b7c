#!/usr/bin/env bash
# What the record costs. A 128 KiB Intel HEX load on the simulated emulator, the memory file and
# the record on an ext4 file system (an image mounted through a loop device) and on tmpfs, run in
# turn with the same load keeping no record and with srec_cat reading the same file; then an
# editor keystroke with and without a record on each (kavlo_bench's EditorKeystroke, when a
# benchmark build is given). Needs root, for the mounts; everything goes at the end.
# Usage: bench/record-cost.sh [build/kavlo] [runs] [build-bench/bench/kavlo_bench]
set -euo pipefail
kavlo=$(realpath "${1:-build/kavlo}")
runs=${2:-41}
bench=${3:-}
[ -n "$bench" ] && bench=$(realpath "$bench")
top=$(mktemp -d)
cleanup() {
  umount "$top/ext4" 2> /dev/null || true
  umount "$top/tmpfs" 2> /dev/null || true
  rm -rf "$top"
}
trap cleanup EXIT
truncate -s 256M "$top/ext4.img"
mkfs.ext4 -q -F "$top/ext4.img"
mkdir "$top/ext4" "$top/tmpfs"
mount -o loop "$top/ext4.img" "$top/ext4"
mount -t tmpfs -o size=64m tmpfs "$top/tmpfs"

median() { sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }
now() { date +%s%N; }

for fs in ext4 tmpfs; do
  dir=$top/$fs
  head -c 131072 /dev/urandom > "$dir/image.bin"
  objcopy -I binary -O ihex "$dir/image.bin" "$dir/image.hex"
  # A memory file of each kind: a write without the record would drop the other's record.
  for kind in kept none; do
    KAVLO_PORTS=sim:$dir/$kind.bin KAVLO_RECORD_DIR=$dir/records \
      "$kavlo" "$dir/image.hex" -h > /dev/null 2>&1 || true
  done
  kept=() none=() srec=()
  for _ in $(seq "$runs"); do
    a=$(now)
    KAVLO_PORTS=sim:$dir/kept.bin KAVLO_RECORD_DIR=$dir/records \
      "$kavlo" "$dir/image.hex" -h > /dev/null 2>&1
    b=$(now)
    KAVLO_PORTS=sim:$dir/none.bin KAVLO_RECORD_DIR=/proc/no-record-here \
      "$kavlo" "$dir/image.hex" -h > /dev/null 2>&1
    c=$(now)
    srec_cat "$dir/image.hex" -intel -o /dev/null -binary > /dev/null 2>&1
    d=$(now)
    kept+=($(( (b - a) / 1000 ))); none+=($(( (c - b) / 1000 ))); srec+=($(( (d - c) / 1000 )))
  done
  k=$(printf '%s\n' "${kept[@]}" | median)
  n=$(printf '%s\n' "${none[@]}" | median)
  s=$(printf '%s\n' "${srec[@]}" | median)
  awk -v fs="$fs" -v k="$k" -v n="$n" -v s="$s" 'BEGIN {
    printf "%-6s HEX load with a record %.2f ms, without %.2f ms, srec_cat %.2f ms: %.2fx and %.2fx srec_cat\n",
           fs, k / 1000, n / 1000, s / 1000, k / s, n / s }'
  if [ -n "$bench" ]; then
    KAVLO_BENCH_DIR=$dir "$bench" --benchmark_filter=EditorKeystroke 2>/dev/null |
      awk -v fs="$fs" '/EditorKeystroke/ { printf "%-6s %s %s %s\n", fs, $1, $2, $3 }'
  fi
done
