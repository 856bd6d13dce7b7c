#!/usr/bin/env bash
# The --update figures: on the paced simulator at 1 us per register access (a real port's speed),
# a 128 KiB image loaded plainly, a first --update with no record against that, and an --update
# after 1 KiB of the image changed, probe included, against the plain load.
# Usage: bench/update.sh [build/kavlo]
set -euo pipefail
kavlo=$(realpath "${1:-build/kavlo}")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
head -c 131072 /dev/urandom > image.bin
export KAVLO_PORTS="sim:$dir/memory.bin@1us" KAVLO_RECORD_DIR="$dir/records"

timed() {  # seconds taken by kavlo with the arguments, its output thrown away
  local start end
  start=$(date +%s.%N)
  "$kavlo" "$@" > /dev/null 2>&1
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }'
}
plain=$(XDG_STATE_HOME="$dir/plain" timed image.bin)
first=$(XDG_STATE_HOME="$dir/first" timed image.bin --update)
head -c 1024 /dev/urandom | dd of=image.bin bs=1 seek=65536 conv=notrunc 2> /dev/null
changed=$(XDG_STATE_HOME="$dir/first" timed image.bin --update)
cmp -s image.bin <(head -c 131072 memory.bin) || { echo "memory differs from the image"; exit 1; }
echo "plain load: $plain s; first --update (no record): $first s; --update after 1 KiB: $changed s"
awk -v p="$plain" -v f="$first" -v c="$changed" 'BEGIN {
  printf "first --update: %+.2f %% against a plain load; --update after 1 KiB: %.2f %% of it\n",
         100 * (f - p) / p, 100 * c / p }'
