// Fill and Save of the whole 128 KiB (0 to 1FFFF) through their dialogs, on the simulated
// emulator, with scripted keys.
#include <benchmark/benchmark.h>

#include "TestWorld.h"
#include "app/FillDialog.h"
#include "app/MainScreen.h"
#include "app/SaveDialog.h"
#include "app/ScreenLayout.h"

namespace kavlo::test {

static void FillWholeMemory(benchmark::State& state) {
  TestWorld world(1);
  SetWindow(WorkWindow);
  for (auto _ : state) {
    world.Type("0\r1FFFF\rA5\r").Press(key::Esc);
    FillDialog();
  }
}
BENCHMARK(FillWholeMemory)->Unit(benchmark::kMillisecond);

static void SaveWholeMemory(benchmark::State& state) {
  TestWorld world(1);
  SetWindow(WorkWindow);
  std::string name = (world.dir / "all.bin").string();
  for (auto _ : state) {
    world.Type("0\r1FFFF\r" + name + "\ry");
    SaveToFileDialog();
  }
}
BENCHMARK(SaveWholeMemory)->Unit(benchmark::kMillisecond);

}  // namespace kavlo::test
