#!/usr/bin/env bash
# The watch figure: on the paced simulator at 1 us per register access (a real port's speed),
# a 128 KiB image loaded whole (Enter) against a reload with 1 KiB of it changed.
# Usage: bench/watch-reload.sh [build/kavlo]
set -euo pipefail
kavlo=$(realpath "${1:-build/kavlo}")
dir=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$dir"' EXIT
cd "$dir"
head -c 131072 /dev/urandom > image.bin
mkfifo keys
KAVLO_PORTS="sim:$dir/memory.bin@1us" KAVLO_RECORD_DIR="$dir/records" "$kavlo" image.bin --watch < keys > out 2> err &
pid=$!
exec 3> keys

wait_lines() {  # until out holds $1 reload lines
  until [ "$(grep -c 'bytes written' out)" -ge "$1" ]; do sleep 0.2; done
}
until grep -q watching err; do sleep 0.2; done
echo > /dev/fd/3
wait_lines 1
# 1 KiB in the middle changed, written in place.
head -c 1024 /dev/urandom | dd of=image.bin bs=1 seek=65536 conv=notrunc 2> /dev/null
wait_lines 2
kill -INT "$pid"
wait "$pid"
grep 'bytes written' out
full=$(grep 'bytes written' out | sed -n 1p | sed 's/.*, \([0-9.]*\) s$/\1/')
part=$(grep 'bytes written' out | sed -n 2p | sed 's/.*, \([0-9.]*\) s$/\1/')
awk -v f="$full" -v p="$part" 'BEGIN { printf "reload of 1 KiB changed: %.2f %% of a full load\n", 100 * p / f }'
