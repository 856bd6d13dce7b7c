#!/usr/bin/env bash
# The FTDI cable's figures on the libftdi1 stand-in's virtual clock (each pin state one access
# time, each read that waits for the chip one round trip: 1 ms on an FT232R, 125 us on an FT232H):
# a 128 KiB load, with -v, and a compare through an FT232R at 1 us a state; a page of the memory
# view and an editor keystroke in the menu program on it; a 128 KiB load through an FT232H at
# 200 ns. The clock never sleeps, so the script takes seconds, and the figures do not swing.
# Usage: bench/ftdi-virtual.sh [build]
set -euo pipefail
build=$(realpath "${1:-build}")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
head -c 131072 /dev/urandom > image.bin
export LD_PRELOAD="$build/tests/libftdi_standin.so" STANDIN_DIR="$dir" \
  XDG_STATE_HOME="$dir/state" KAVLO_RECORD_DIR="$dir/records" KAVLO_PORTS=ftdi
unset STANDIN_FTDI_ADAPTERS STANDIN_FTDI_FAULTS STANDIN_FTDI_ROUNDTRIP_NS

# The adapter's counts, as the stand-in keeps them: its virtual clock, states and round trips.
counts() {
  python3 - "$dir/ftdi0.counts" << 'EOF'
import struct, sys
names = ("finds opens openFailures closes transfers writeTransfers readTransfers roundTrips "
         "controlRequests states samples bytesRead virtualNs").split()
data = open(sys.argv[1], "rb").read()
values = dict(zip(names, struct.unpack("<%dQ" % len(names), data[:8 * len(names)])))
print(values["virtualNs"], values["states"], values["roundTrips"])
EOF
}

row() {  # what, goal in s, kavlo's arguments
  local what=$1 goal=$2
  shift 2
  rm -f "$dir/ftdi0.counts"
  "$build/kavlo" "$@" > /dev/null 2>&1
  read -r ns states trips < <(counts)
  awk -v w="$what" -v ns="$ns" -v g="$goal" -v s="$states" -v t="$trips" 'BEGIN {
    printf "%-34s %9.3f s  goal %6.1f s  %+6.2f %%  %9d states %5d round trips\n",
           w, ns / 1e9, g, 100 * (ns / 1e9 - g) / g, s, t }'
}
row "FT232R 1us: load 128 KiB" 19.4 image.bin
row "FT232R 1us: load 128 KiB -v" 42.7 image.bin -v
row "FT232R 1us: compare 128 KiB" 23.3 image.bin --compare

# The menu program in a pseudo-terminal: the clock's move over a PgDn of the memory view (a page
# of 256 reads) and over one byte typed into the editor (a write), each once the adapter is given
# back.
python3 - "$build/kavlo" "$dir/ftdi0.counts" << 'EOF'
import os, pty, select, signal, struct, sys, time
kavlo, counts = sys.argv[1], sys.argv[2]
def clock():
    data = open(counts, "rb").read()
    values = struct.unpack("<21Q", data[:8 * 21])
    return values[12], values[20], values[9]  # virtualNs, open, states
pid, fd = pty.fork()
if pid == 0:
    os.environ["TERM"] = "xterm"
    os.execv(kavlo, [kavlo])
def pump(seconds):
    end = time.time() + seconds
    while time.time() < end:
        if select.select([fd], [], [], 0.02)[0]:
            try:
                os.read(fd, 65536)
            except OSError:  # the program has ended
                return
def settled():
    # The menu program gives the adapter back at the end of each operation.
    pump(0.3)
    while clock()[1] != 0:
        pump(0.05)
    return clock()[0], clock()[2]
def step(keys, what, goal_ms):
    before, states = settled()
    os.write(fd, keys)
    after, states2 = settled()
    ms = (after - before) / 1e6
    goal = " goal %6.1f ms" % goal_ms if goal_ms else " " * 15
    print("%-34s %9.2f ms%s  %d states" % (what, ms, goal, states2 - states))
settled()
step(b"\x1b[C\x1b[C\r", "FT232R 1us: editor opened", None)
step(b"\x1b[6~", "FT232R 1us: memory view page (PgDn)", 60)
step(b"C", "FT232R 1us: editor keystroke (digit)", 10)
step(b"0", "FT232R 1us: editor keystroke (byte)", 10)
os.kill(pid, signal.SIGTERM)
os.waitpid(pid, 0)
EOF

export STANDIN_FTDI_ADAPTERS=232h KAVLO_PORTS=ftdi@200ns
row "FT232H 200ns: load 128 KiB" 4.5 image.bin
