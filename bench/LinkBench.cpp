// Port accesses through the link on the simulated emulator: a write is 148 register accesses,
// a read 178. The figure to watch is the time per port access.
#include <benchmark/benchmark.h>

#include "TestWorld.h"
#include "link/EmulatorLink.h"
#include "link/EmulatorTurn.h"

namespace kavlo::test {

static void WriteEmulatorByteBench(benchmark::State& state) {
  TestWorld world(1);
  EmulatorTurn turn("loading");  // as a load takes the emulator once for all its bytes
  EmulatorAddress address = 0;
  for (auto _ : state) {
    WriteEmulatorByte(static_cast<uint8_t>(address), address);
    address = (address + 1) & 0x1FFFF;
  }
  state.counters["port_accesses/s"] = benchmark::Counter(
      148.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["ns/access"] = benchmark::Counter(
      148.0 * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(WriteEmulatorByteBench);

static void ReadEmulatorByteBench(benchmark::State& state) {
  TestWorld world(1);
  EmulatorTurn turn("reading");
  EmulatorAddress address = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReadEmulatorByte(address));
    address = (address + 1) & 0x1FFFF;
  }
  state.counters["port_accesses/s"] = benchmark::Counter(
      178.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(ReadEmulatorByteBench);

// The protocol of a whole 128 KiB load without verify: 19.4 million port writes.
static void Load128KiBProtocol(benchmark::State& state) {
  TestWorld world(1);
  for (auto _ : state) {
    EmulatorTurn turn("loading");
    for (EmulatorAddress a = 0; a < 0x20000; ++a) WriteEmulatorByte(static_cast<uint8_t>(a), a);
  }
}
BENCHMARK(Load128KiBProtocol)->Unit(benchmark::kMillisecond);

}  // namespace kavlo::test
