// The real binary on a pseudo-terminal: the time from a key written to the screen brought up
// to date, and the bytes sent to the terminal for it. The wait ends as the bytes that show it
// come, so the figures hold the program, the pty and libvterm, and no polling period.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdlib>
#include <string>

#include "PtySession.h"
#include "TestWorld.h"

namespace kavlo::test {

static double Seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Right on the menu bar: two captions change colour.
static void MenuBarMove(benchmark::State& state) {
  TestWorld files(0);
  PtySession session({}, {"KAVLO_PORTS=sim:" + (files.dir / "m.bin").string()});
  session.WaitForText(3, "Help");
  session.Settle();
  static constexpr int Columns[5] = {4, 16, 31, 50, 66};
  int current = 0;
  long long bytes = 0;
  for (auto _ : state) {
    int next = (current + 1) % 5;
    long long before = session.BytesReceived();
    double start = Seconds();
    session.Send("\x1b[C");
    session.WaitFor([&] { return session.Cell(Columns[next], 3).background == 2; });
    state.SetIterationTime(Seconds() - start);
    session.Pump(2, 1);
    bytes += session.BytesReceived() - before;
    current = next;
  }
  state.counters["bytes/move"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(MenuBarMove)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// One character typed into a dialog field: one cell and the cursor.
static void TypeOneCharacter(benchmark::State& state) {
  TestWorld files(0);
  PtySession session({}, {"KAVLO_PORTS=sim:" + (files.dir / "m.bin").string()});
  session.WaitForText(3, "Help");
  session.Send("\x1b[C\r\x1b[B\x1b[B\r");  // File, Fill
  session.WaitForText(10, "Start Address :");
  session.Settle();
  long long bytes = 0;
  for (auto _ : state) {
    long long before = session.BytesReceived();
    double start = Seconds();
    session.Send("7");
    session.WaitFor([&] { return session.Cell(51, 10).character == U'7'; });
    state.SetIterationTime(Seconds() - start);
    session.Pump(2, 1);
    bytes += session.BytesReceived() - before;
    session.Send("\x7f");
    session.WaitFor([&] { return session.Cell(51, 10).character == U' '; });
    session.Pump(2, 1);
  }
  state.counters["bytes/key"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(TypeOneCharacter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// PgDn in the editor: a whole page read from the device and drawn.
static void EditorPageDown(benchmark::State& state) {
  TestWorld files(0);
  PtySession session({}, {"KAVLO_PORTS=sim:" + (files.dir / "m.bin").string()});
  session.WaitForText(3, "Help");
  session.Send("\x1b[C\x1b[C\r");  // Edit
  session.WaitForText(24, "Alt-A");
  session.Settle();
  int page = 0;
  for (auto _ : state) {
    page = (page + 1) % 0x100;
    char expected[8];
    std::snprintf(expected, sizeof expected, "%c%04X", page >= 0x100 ? '1' : ' ', page * 0x100);
    double start = Seconds();
    session.Send(page == 0 ? "\x1b[1;5H" : "\x1b[6~");
    if (page == 0) {
      session.Send(
          "\x1b"
          "a0\r");
    }
    session.WaitFor([&] { return session.Row(7).substr(4, 5) == expected; });
    state.SetIterationTime(Seconds() - start);
  }
}
BENCHMARK(EditorPageDown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

// A byte typed in the editor, its second digit timed: the write to the emulator and its record,
// and the screen. Arguments: whether a record is kept (else its folder cannot be made), and
// whether each byte comes after a pause of the keys (300 ms, so that the burst before it has
// settled) or straight after the one before. KAVLO_BENCH_DIR names the folder of the memory file
// and the record (a disk of the kind to measure); a folder of the test's own otherwise.
static void EditorKeystroke(benchmark::State& state) {
  TestWorld files(0);
  const char* chosen = std::getenv("KAVLO_BENCH_DIR");
  std::string dir = chosen != nullptr ? chosen : files.dir.string();
  std::string records = state.range(0) != 0 ? dir + "/records" : "/proc/no-record-here";
  PtySession session({}, {"KAVLO_PORTS=sim:" + dir + "/m.bin", "KAVLO_RECORD_DIR=" + records});
  session.WaitForText(3, "Help");
  session.Send("\x1b[C\x1b[C\r");  // Edit
  session.WaitForText(24, "Alt-A");
  session.Settle();
  static constexpr char Digits[] = "0123456789ABCDEF";
  int column = 0;
  for (auto _ : state) {
    if (state.range(1) != 0) {
      timespec pause{0, 300000000};
      nanosleep(&pause, nullptr);
    }
    char high = Digits[column % 16], low = Digits[(column / 16) % 16];
    std::pair<int, int> at = session.Cursor();
    session.Send(std::string(1, high));
    session.WaitFor([&] { return session.Cursor() != at; });
    at = session.Cursor();
    double start = Seconds();
    session.Send(std::string(1, low));
    // The byte is written and the cursor has gone on to the next one.
    session.WaitFor([&] { return session.Cursor() != at; });
    state.SetIterationTime(Seconds() - start);
    ++column;
  }
}
BENCHMARK(EditorKeystroke)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);

}  // namespace kavlo::test
