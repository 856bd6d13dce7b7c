// Drawing one page of the memory view: 256 reads (43,520 port writes and 2,048 port reads).
#include <benchmark/benchmark.h>

#include "TestWorld.h"
#include "app/MemoryView.h"

namespace kavlo::test {

static void ShowDumpPageBench(benchmark::State& state) {
  TestWorld world(1);
  for (auto _ : state) ShowDumpPage(0x1200);
}
BENCHMARK(ShowDumpPageBench)->Unit(benchmark::kMicrosecond);

}  // namespace kavlo::test
