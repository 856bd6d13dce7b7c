#!/usr/bin/env bash
# What the probe of --update sees on a real port (the libieee1284 stand-in of the tests, where no
# change time of a memory file tells): a 128 KiB image is loaded, another program changes N bytes
# of the emulator at random addresses to random other values, and an update runs; the share of
# changes it misses (it then leaves memory wrong) for each N. Then a write lost on the way (the
# stand-in drops write strobes) without and with -v, and what the next update does.
# Usage: bench/probe-sight.sh [build/kavlo] [trials] [build/tests/libieee1284_standin.so]
set -euo pipefail
kavlo=$(realpath "${1:-build/kavlo}")
trials=${2:-100}
standin=$(realpath "${3:-build/tests/libieee1284_standin.so}")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
head -c 131072 /dev/urandom > image.bin
export KAVLO_PORTS=parport0 STANDIN_DIR=$dir KAVLO_RECORD_DIR=$dir/records
k() { LD_PRELOAD=$standin "$kavlo" "$@"; }  # the stand-in for kavlo alone
k image.bin > /dev/null

# Changes count bytes of the stand-in's memory at random addresses to other random values.
change() {
  python3 - "$1" << 'PY'
import random, sys
count = int(sys.argv[1])
with open("parport0.bin", "r+b") as f:
    memory = bytearray(f.read())
    for a in random.sample(range(len(memory)), count):
        memory[a] = (memory[a] + random.randrange(1, 256)) % 256
    f.seek(0)
    f.write(memory)
PY
}

for count in 1 16 256 4096 65536; do
  missed=0
  for _ in $(seq "$trials"); do
    change "$count"
    k image.bin --update > /dev/null 2>&1 || true
    if ! cmp -s -n 131072 image.bin parport0.bin; then
      missed=$((missed + 1))
      cp image.bin parport0.bin  # memory as the record says, for the next trial
    fi
  done
  awk -v c="$count" -v m="$missed" -v t="$trials" \
    'BEGIN { printf "%6d bytes changed: missed %d of %d (%.0f %%)\n", c, m, t, 100 * m / t }'
done

# The write strobes of the load's last 16 bytes lost on the way.
for verify in "" -v; do
  k image.bin > /dev/null
  head -c 131072 /dev/urandom > other.bin
  STANDIN_FAULTS=parport0:drop=$((131072 - 16 + 1)) k other.bin $verify > /dev/null 2>&1 && code=0 || code=$?
  k other.bin --update > out.txt 2>&1 || true
  wrong=$( (cmp -l other.bin parport0.bin 2> /dev/null || true) | wc -l)
  echo "a load ${verify:-without -v} that lost its last 16 writes: exit $code; then --update:" \
    "$(grep -ao '[0-9]* bytes\? sent, [0-9]* already held' out.txt), $wrong bytes still wrong"
done
