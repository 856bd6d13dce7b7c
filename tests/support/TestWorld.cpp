#include "TestWorld.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "app/Session.h"
#include "link/PortSet.h"
#include "platform/dos/Console.h"
#include "platform/terminal/Presenter.h"
#include "screen/Frames.h"

namespace kavlo::test {

namespace {

// The console's text follows the locale: the tests' own is a UTF-8 one, whatever they run in.
[[maybe_unused]] const bool Utf8Locale = [] {
  setenv("LANG", "C.UTF-8", 1);
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  return true;
}();

// The state folder and the record folder of every kavlo a test runs, and of the test itself: one
// of this test process's own, so that the records of emulators and the default memory file never
// come from another test or from the user's own.
struct OwnStateFolder {
  std::filesystem::path dir;
  OwnStateFolder() {
    char pattern[] = "/tmp/kavlo-state-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    dir = pattern;
    setenv("XDG_STATE_HOME", pattern, 1);
    // The records too, whatever folder for them the machine has.
    setenv("KAVLO_RECORD_DIR", (dir / "kavlo").c_str(), 1);
  }
  ~OwnStateFolder() {
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
} StateFolder;

}  // namespace

TestWorld::TestWorld(int ports) {
  char pattern[] = "/tmp/kavlo-test-XXXXXX";
  dir = mkdtemp(pattern);
  std::string setting;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) setting += ",";
    setting +=
        i < ports ? "sim:" + (dir / ("lpt" + std::to_string(i + 1) + ".bin")).string() : "none";
  }
  std::string error;
  if (!SetupPorts(setting.c_str(), {}, error)) throw std::runtime_error(error);
  Screen = TextScreen{};
  SetScreenPresenter(nullptr);
  SetKeyboardBackend(&keyboard);
  SetupConsole(ConsoleFace::FullScreen);
  VideoSegment = 0xB800;
  ChoosePort(PrinterPorts[0].base);
  ResetSession();
}

TestWorld::~TestWorld() {
  SetKeyboardBackend(nullptr);
  ClearPorts();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

TestWorld& TestWorld::Type(const std::string& text) {
  for (char c : text) keyboard.keys.push_back(static_cast<uint8_t>(c));
  return *this;
}

TestWorld& TestWorld::Press(int key, int times) {
  for (int i = 0; i < times; ++i) keyboard.keys.push_back(key);
  return *this;
}

std::string TestWorld::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = (dir / name).string();
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string TestWorld::WriteFile(const std::string& name, const std::string& text) {
  return WriteFile(name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string TestWorld::ReplaceFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = (dir / name).string();
  std::filesystem::rename(WriteFile(name + ".new", bytes), path);
  return path;
}

std::string TestWorld::ReplaceFile(const std::string& name, const std::string& text) {
  return ReplaceFile(name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> TestWorld::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string TestWorld::Row(int row) {
  std::string text;
  for (int x = 0; x < ScreenColumns; ++x) {
    text += static_cast<char>(Screen.cells[(row - 1) * ScreenColumns + x].character);
  }
  return text;
}

ScreenCell TestWorld::Cell(int column, int row) {
  return Screen.cells[(row - 1) * ScreenColumns + column - 1];
}

std::string MemoryIdentity(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string identity = fd >= 0 ? FileIdentity(fd) : "";
  if (fd >= 0) close(fd);
  return identity;
}

namespace {
EmulatorHeldElsewhere* Held = nullptr;
}  // namespace

EmulatorHeldElsewhere::EmulatorHeldElsewhere(const std::filesystem::path& memoryFile)
    : fd_(open(memoryFile.c_str(), O_RDWR | O_CLOEXEC)) {
  if (fd_ < 0 || flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    throw std::runtime_error("the emulator cannot be held: " + memoryFile.string());
  }
  Held = this;
  TurnWait wait;
  wait.note = [](const std::string&) { ++Held->waits; };
  wait.giveUp = [] { return true; };
  wait.block = false;
  SetTurnWait(wait);
}

EmulatorHeldElsewhere::~EmulatorHeldElsewhere() {
  SetTurnWait(TurnWait{});
  Held = nullptr;
  Release();
  // An operation begins: the failure of a write or read before it no longer stands for the tests
  // after this one.
  EmulatorTurn clean("looking");
}

void EmulatorHeldElsewhere::Release() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

std::string DumpRow(const std::vector<uint8_t>& memory, uint32_t address) {
  char text[80];
  int n = std::snprintf(text, sizeof text, " %04X ", address & 0xFFFF);
  for (int k = 0; k < 16; ++k) {
    if (k == 8) n += std::snprintf(text + n, sizeof text - n, "- ");
    n += std::snprintf(text + n, sizeof text - n, "%02X ", memory[address + k]);
  }
  return std::string(text, static_cast<size_t>(n - 1));
}

}  // namespace kavlo::test
