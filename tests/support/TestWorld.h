// In-process test world: a temporary directory, simulated emulators on LPT1..LPT3 with their
// memory files, the screen face with no presenter, and a scripted keyboard.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/EmulatorTurn.h"
#include "platform/ports/PortTable.h"
#include "platform/terminal/Keyboard.h"
#include "platform/terminal/Presenter.h"
#include "platform/terminal/Video.h"

namespace kavlo::test {

struct KeysExhausted : std::runtime_error {
  KeysExhausted() : std::runtime_error("the scripted keys ran out") {}
};

// Keys as the console delivers them: characters and ExtendedKey | scan.
struct ScriptedKeyboard : KeyboardBackend {
  std::deque<int> keys;
  int NextKey() override {
    if (keys.empty()) throw KeysExhausted();
    int key = keys.front();
    keys.pop_front();
    return key;
  }
};

// A presenter that shows nothing and counts the bells; installed while it lives.
struct BellCounter : ScreenPresenter {
  int bells = 0;
  BellCounter() { SetScreenPresenter(this); }
  ~BellCounter() override { SetScreenPresenter(nullptr); }
  void Present(const TextScreen&) override {}
  void Bell() override { ++bells; }
};

namespace key {
constexpr int Up = ExtendedKey | Scan::Up, Down = ExtendedKey | Scan::Down,
              Left = ExtendedKey | Scan::Left, Right = ExtendedKey | Scan::Right,
              Home = ExtendedKey | Scan::Home, End = ExtendedKey | Scan::End,
              PgUp = ExtendedKey | Scan::PgUp, PgDn = ExtendedKey | Scan::PgDn,
              CtrlHome = ExtendedKey | Scan::CtrlHome, CtrlEnd = ExtendedKey | Scan::CtrlEnd,
              AltA = ExtendedKey | Scan::AltA, F1 = ExtendedKey | Scan::F1, Enter = 13, Esc = 27,
              Backspace = 8;
}  // namespace key

class TestWorld {
 public:
  // ports: how many simulated emulators, on LPT1 upwards; the rest are "none".
  explicit TestWorld(int ports = 1);
  ~TestWorld();

  std::filesystem::path dir;
  ScriptedKeyboard keyboard;

  // Queue keys: text characters, then any extended keys given as ints.
  TestWorld& Type(const std::string& text);
  TestWorld& Press(int key, int times = 1);

  uint8_t* Memory(int port = 0) { return Device(port).memory; }
  // A port's simulated emulator, which a test backend put in its place may pass accesses on to.
  static SimulatedEmulator& Device(int port = 0) { return PrinterPorts[port].sim.device; }
  // Puts backend on a port: its register accesses go there instead.
  static void Attach(PortBackend& backend, int port = 0) { PrinterPorts[port].backend = &backend; }
  std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes);
  std::string WriteFile(const std::string& name, const std::string& text);
  // Writes a new file beside name and renames it over name: a watch that reloads at once never
  // sees it half written.
  std::string ReplaceFile(const std::string& name, const std::vector<uint8_t>& bytes);
  std::string ReplaceFile(const std::string& name, const std::string& text);
  static std::vector<uint8_t> ReadFile(const std::string& path);

  // Screen row (1-based) as text of code page 437 bytes, and one cell (column 1-based).
  static std::string Row(int row);
  static ScreenCell Cell(int column, int row);
};

// While it lives, another program holds the emulator whose memory file is at path (a lock on an
// open file description of its own), and the face gives each wait for it up at once. Its end
// leaves no failure standing (LinkFailed).
class EmulatorHeldElsewhere {
 public:
  explicit EmulatorHeldElsewhere(const std::filesystem::path& memoryFile);
  ~EmulatorHeldElsewhere();
  EmulatorHeldElsewhere(const EmulatorHeldElsewhere&) = delete;
  EmulatorHeldElsewhere& operator=(const EmulatorHeldElsewhere&) = delete;
  void Release();  // the other program lets it go; waits are still given up
  int waits = 0;   // the notes of a wait the face was told

 private:
  int fd_;
};

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed);
// What the record of the simulated emulator whose memory file is at path is kept under.
std::string MemoryIdentity(const std::string& path);
// The memory view's hex row of the 16 bytes at address, as the screen shows it ("- " at the
// middle).
std::string DumpRow(const std::vector<uint8_t>& memory, uint32_t address);

}  // namespace kavlo::test
