// A stand-in for libgpiod 1.6, loaded with LD_PRELOAD in front of the real library. It models
// the kernel's GPIO chips as the library presents them (names, labels, line counts, chips that
// are missing or that the user may not open, lines another program holds, lines held by another
// process) and the emulator wired to seven lines of one chip: the levels on its lines drive the
// simulated emulator's device model, whose memory lives in a file the test reads. Every call is
// counted there too, and a state that changes a data line and a control line at once is counted
// as the fault it is on the wire (the emulator then sees the control edge with the old data).
//
// STANDIN_DIR           folder of the memory, count and line files (required)
// STANDIN_GPIO_CHIPS    the chips, ';'-separated: NAME=LABEL/LINES, with "/denied" after it for a
//                       chip the user may not open (default gpiochip0=pinctrl-test/54;
//                       gpiochip1=expander/8)
// STANDIN_GPIO_WIRING   CHIP:D0,D1,C0,C1,C2,C3,S7, the lines the emulator's cable is on
//                       (default gpiochip0:2,3,4,5,6,7,8), or "none": nothing attached
// STANDIN_GPIO_STATUS   what the emulator's pin 11 does: "emulator" (default), "unpowered" (held
//                       low), "unwired" (the line floats to its pull-up), "noise"
// STANDIN_GPIO_HELD     lines another program holds, ';'-separated CHIP:OFFSET=CONSUMER
// STANDIN_GPIO_HOLD_NS  how long the emulator needs each state of its lines: a value call
//                       sooner than that after the one before is counted (default 0, none)
//
// Lines requested by one process are held for it in NAME.lines in STANDIN_DIR, with their
// levels, as the kernel holds them for every process; a process that has ended holds nothing.
#include <errno.h>
#include <fcntl.h>
#include <gpiod.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "StandInGpio.h"
#include "StandInMap.h"
#include "platform/ports/SimulatedEmulator.h"

namespace {

using kavlo::test::GpioCounts;
using kavlo::test::MapFile;

constexpr unsigned MaxLines = 64;

// What the kernel keeps of a chip's lines, shared by every process.
struct SharedLines {
  int32_t owner[MaxLines];  // the process that holds the line, 0 for none
  int32_t level[MaxLines];  // 1 high, 0 low
};

struct ModelledChip {
  std::string name, label, path;
  unsigned lines = 0;
  bool denied = false;
  std::string heldBy[MaxLines];  // another program's consumer name, "" when free of it
  SharedLines* shared = nullptr;
};

std::vector<ModelledChip> Chips;
GpioCounts* Counts = nullptr;

// The emulator's cable: the chip and its lines in the order D0, D1, C0, C1, C2, C3, S7.
int WiredChip = -1;
unsigned Wired[7] = {};
std::string StatusMode = "emulator";
kavlo::SimulatedEmulator Emulator;
uint32_t NoiseState = 12345;
uint64_t HoldNanos = 0, LastCall = 0;
uint64_t Requests = 0;
bool Ready = false;

}  // namespace

struct gpiod_line {
  gpiod_chip* chip = nullptr;
  unsigned offset = 0;
  bool requested = false;
  bool output = false;
  uint64_t request = 0;  // the request that took it: lines set together must share one
};

struct gpiod_chip {
  int model = 0;
  gpiod_line lines[MaxLines];
};

struct gpiod_chip_iter {
  std::vector<gpiod_chip*> chips;
  size_t next = 0;
};

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return parts;
}

std::string Setting(const char* name, const char* otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : otherwise;
}

int ChipNamed(const std::string& name) {
  for (size_t i = 0; i < Chips.size(); ++i) {
    if (Chips[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

void SetUp() {
  if (Ready) return;
  Ready = true;
  const char* dir = std::getenv("STANDIN_DIR");
  if (dir == nullptr) return;
  for (const std::string& text : Split(
           Setting("STANDIN_GPIO_CHIPS", "gpiochip0=pinctrl-test/54;gpiochip1=expander/8"), ';')) {
    size_t eq = text.find('=');
    std::vector<std::string> parts = Split(text.substr(eq + 1), '/');
    if (eq == std::string::npos || parts.size() < 2) std::abort();
    ModelledChip chip;
    chip.name = text.substr(0, eq);
    chip.path = "/dev/" + chip.name;
    chip.label = parts[0];
    chip.lines = static_cast<unsigned>(std::atoi(parts[1].c_str()));
    chip.denied = parts.size() > 2 && parts[2] == "denied";
    chip.shared = static_cast<SharedLines*>(
        MapFile(std::string(dir) + "/" + chip.name + ".lines", sizeof(SharedLines), 0));
    if (chip.shared == nullptr || chip.lines > MaxLines) std::abort();
    Chips.push_back(chip);
  }
  for (const std::string& text : Split(Setting("STANDIN_GPIO_HELD", ""), ';')) {
    size_t colon = text.find(':'), eq = text.find('=');
    int chip = ChipNamed(text.substr(0, colon));
    if (chip < 0 || eq == std::string::npos) std::abort();
    Chips[chip].heldBy[std::atoi(text.substr(colon + 1).c_str())] = text.substr(eq + 1);
  }
  std::string wiring = Setting("STANDIN_GPIO_WIRING", "gpiochip0:2,3,4,5,6,7,8");
  if (wiring != "none") {
    size_t colon = wiring.find(':');
    WiredChip = ChipNamed(wiring.substr(0, colon));  // none when its chip is not there
    std::vector<std::string> offsets = Split(wiring.substr(colon + 1), ',');
    if (offsets.size() != 7) std::abort();
    for (int i = 0; i < 7; ++i) Wired[i] = static_cast<unsigned>(std::atoi(offsets[i].c_str()));
  }
  StatusMode = Setting("STANDIN_GPIO_STATUS", "emulator");
  HoldNanos = std::strtoull(Setting("STANDIN_GPIO_HOLD_NS", "0").c_str(), nullptr, 10);
  Emulator.memory = static_cast<uint8_t*>(
      MapFile(kavlo::test::GpioMemoryPath(dir), kavlo::EmulatorMemorySize, 0xFF));
  Counts =
      static_cast<GpioCounts*>(MapFile(kavlo::test::GpioCountsPath(dir), sizeof(GpioCounts), 0));
  if (Emulator.memory == nullptr || Counts == nullptr) std::abort();
}

ModelledChip& Model(const gpiod_chip* chip) {
  return Chips[chip->model];
}

// Whether a line is held by a process other than this one that still runs.
bool HeldElsewhere(const ModelledChip& chip, unsigned offset) {
  int32_t owner = chip.shared->owner[offset];
  if (owner == 0 || owner == getpid()) return false;
  if (kill(owner, 0) != 0 && errno == ESRCH) {
    chip.shared->owner[offset] = 0;  // the kernel gave its lines back when it ended
    return false;
  }
  return true;
}

gpiod_chip* OpenModel(int model) {
  ModelledChip& m = Chips[model];
  if (m.denied) {
    errno = EACCES;
    return nullptr;
  }
  ++Counts->opens;
  auto* chip = new gpiod_chip;
  chip->model = model;
  for (unsigned i = 0; i < MaxLines; ++i) {
    chip->lines[i].chip = chip;
    chip->lines[i].offset = i;
  }
  return chip;
}

// The registers the emulator sees on the wired lines: data bits as the lines are, control bits
// 0, 1 and 3 inverted, as a printer port's connector has them.
void WiredRegisters(const int32_t* level, uint8_t& data, uint8_t& control) {
  data = static_cast<uint8_t>(level[Wired[0]] | level[Wired[1]] << 1);
  control = static_cast<uint8_t>((level[Wired[2]] ^ 1) | (level[Wired[3]] ^ 1) << 1 |
                                 level[Wired[4]] << 2 | (level[Wired[5]] ^ 1) << 3);
}

// New levels on the chip: the emulator sees the changes of its lines, control edges after data
// when both change, and such a state is counted.
void PutLevels(ModelledChip& chip, const std::vector<std::pair<unsigned, int>>& levels,
               bool counted) {
  bool wired = WiredChip >= 0 && &chip == &Chips[WiredChip];
  uint8_t data = 0, control = 0;
  if (wired) WiredRegisters(chip.shared->level, data, control);
  for (auto [offset, level] : levels) chip.shared->level[offset] = level != 0 ? 1 : 0;
  if (!wired) return;
  uint8_t newData = 0, newControl = 0;
  WiredRegisters(chip.shared->level, newData, newControl);
  bool dataChanged = newData != data, controlChanged = newControl != control;
  if (dataChanged && controlChanged && counted) {
    ++Counts->mixedStates;
    Emulator.Out(2, newControl);  // the clock edge comes with the old data
    Emulator.Out(0, newData);
    return;
  }
  if (dataChanged) Emulator.Out(0, newData);
  if (controlChanged) Emulator.Out(2, newControl);
}

// The level of an input line: the emulator's pin 11 on the wired status line, else the line's
// pull-up.
int InputLevel(const ModelledChip& chip, unsigned offset) {
  bool wired = WiredChip >= 0 && &chip == &Chips[WiredChip] && offset == Wired[6];
  if (!wired || StatusMode == "unwired") return 1;
  if (StatusMode == "unpowered") return 0;
  if (StatusMode == "noise") {
    NoiseState = NoiseState * 1103515245u + 12345u;
    return static_cast<int>((NoiseState >> 16) & 1u);
  }
  // Status bit 7 is the inverse of pin 11's level.
  return (Emulator.In(1) & 0x80) != 0 ? 0 : 1;
}

int Request(gpiod_line_bulk* bulk, const int* defaults, bool output) {
  if (bulk->num_lines == 0 || bulk->num_lines > MaxLines) {
    errno = EINVAL;
    return -1;
  }
  gpiod_chip* chip = bulk->lines[0]->chip;
  ModelledChip& m = Model(chip);
  for (unsigned i = 0; i < bulk->num_lines; ++i) {
    gpiod_line* line = bulk->lines[i];
    if (line->chip != chip) {
      errno = EINVAL;
      return -1;
    }
    bool twice = false;
    for (unsigned j = 0; j < i; ++j) twice = twice || bulk->lines[j] == line;
    if (line->requested || twice || !m.heldBy[line->offset].empty() ||
        HeldElsewhere(m, line->offset) || m.shared->owner[line->offset] == getpid()) {
      errno = EBUSY;
      return -1;
    }
  }
  std::vector<std::pair<unsigned, int>> levels;
  ++Requests;
  for (unsigned i = 0; i < bulk->num_lines; ++i) {
    gpiod_line* line = bulk->lines[i];
    line->requested = true;
    line->output = output;
    line->request = Requests;
    m.shared->owner[line->offset] = getpid();
    ++Counts->requests;
    ++Counts->requested;
    if (output) levels.emplace_back(line->offset, defaults != nullptr ? defaults[i] : 0);
  }
  PutLevels(m, levels, false);
  return 0;
}

void Release(gpiod_line* line) {
  if (!line->requested) return;
  line->requested = false;
  Model(line->chip).shared->owner[line->offset] = 0;
  ++Counts->releases;
  --Counts->requested;
}

// Whether the lines of a bulk were requested, together (the library sets a bulk's values through
// the request of its first line; lines of other requests it leaves undefined).
bool AllRequested(gpiod_line_bulk* bulk, bool output) {
  for (unsigned i = 0; i < bulk->num_lines; ++i) {
    gpiod_line* line = bulk->lines[i];
    if (!line->requested || (output && !line->output) || line->request != bulk->lines[0]->request) {
      return false;
    }
  }
  return bulk->num_lines > 0;
}

}  // namespace

extern "C" {

gpiod_chip* gpiod_chip_open(const char* path) {
  SetUp();
  for (size_t i = 0; i < Chips.size(); ++i) {
    if (Chips[i].path == path) return OpenModel(static_cast<int>(i));
  }
  // Any other file is no chip, as the library tells: it opens the file (failing as open(2)
  // does), then refuses what is no character device (ENOTTY) or no GPIO device (ENODEV).
  struct stat file {};
  if (access(path, R_OK | W_OK) != 0 || stat(path, &file) != 0) return nullptr;
  errno = S_ISCHR(file.st_mode) ? ENODEV : ENOTTY;
  return nullptr;
}

gpiod_chip* gpiod_chip_open_by_name(const char* name) {
  return gpiod_chip_open(("/dev/" + std::string(name)).c_str());
}

gpiod_chip* gpiod_chip_open_by_number(unsigned int num) {
  return gpiod_chip_open(("/dev/gpiochip" + std::to_string(num)).c_str());
}

void gpiod_chip_close(gpiod_chip* chip) {
  for (gpiod_line& line : chip->lines) Release(&line);
  ++Counts->closes;
  delete chip;
}

gpiod_chip_iter* gpiod_chip_iter_new(void) {
  SetUp();
  ++Counts->listings;
  // The library opens every chip it finds; one it may not open fails the whole iteration.
  auto* iter = new gpiod_chip_iter;
  for (size_t i = 0; i < Chips.size(); ++i) {
    gpiod_chip* chip = OpenModel(static_cast<int>(i));
    if (chip == nullptr) {
      for (gpiod_chip* opened : iter->chips) gpiod_chip_close(opened);
      delete iter;
      errno = EACCES;
      return nullptr;
    }
    iter->chips.push_back(chip);
  }
  return iter;
}

gpiod_chip* gpiod_chip_iter_next_noclose(gpiod_chip_iter* iter) {
  return iter->next < iter->chips.size() ? iter->chips[iter->next++] : nullptr;
}

gpiod_chip* gpiod_chip_iter_next(gpiod_chip_iter* iter) {
  if (iter->next > 0 && iter->chips[iter->next - 1] != nullptr) {
    gpiod_chip_close(iter->chips[iter->next - 1]);
    iter->chips[iter->next - 1] = nullptr;
  }
  return gpiod_chip_iter_next_noclose(iter);
}

void gpiod_chip_iter_free_noclose(gpiod_chip_iter* iter) {
  for (size_t i = iter->next; i < iter->chips.size(); ++i) gpiod_chip_close(iter->chips[i]);
  delete iter;
}

void gpiod_chip_iter_free(gpiod_chip_iter* iter) {
  if (iter->next > 0 && iter->chips[iter->next - 1] != nullptr) {
    gpiod_chip_close(iter->chips[iter->next - 1]);
  }
  gpiod_chip_iter_free_noclose(iter);
}

gpiod_chip* gpiod_chip_open_by_label(const char* label) {
  gpiod_chip_iter* iter = gpiod_chip_iter_new();
  if (iter == nullptr) return nullptr;
  gpiod_chip* chip = nullptr;
  gpiod_foreach_chip(iter, chip) {
    if (Model(chip).label == label) {
      gpiod_chip_iter_free_noclose(iter);
      return chip;
    }
  }
  gpiod_chip_iter_free(iter);
  errno = ENOENT;
  return nullptr;
}

// As the library guesses: a number, else a label, else a path under /dev/ or a name.
gpiod_chip* gpiod_chip_open_lookup(const char* descr) {
  std::string text = descr;
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
    return gpiod_chip_open_by_number(static_cast<unsigned>(std::strtoul(descr, nullptr, 10)));
  }
  gpiod_chip* chip = gpiod_chip_open_by_label(descr);
  if (chip != nullptr) return chip;
  return text.rfind("/dev/", 0) == 0 ? gpiod_chip_open(descr) : gpiod_chip_open_by_name(descr);
}

const char* gpiod_chip_name(gpiod_chip* chip) {
  return Model(chip).name.c_str();
}

const char* gpiod_chip_label(gpiod_chip* chip) {
  return Model(chip).label.c_str();
}

unsigned int gpiod_chip_num_lines(gpiod_chip* chip) {
  return Model(chip).lines;
}

gpiod_line* gpiod_chip_get_line(gpiod_chip* chip, unsigned int offset) {
  if (offset >= Model(chip).lines) {
    errno = EINVAL;
    return nullptr;
  }
  return &chip->lines[offset];
}

int gpiod_chip_get_lines(gpiod_chip* chip, unsigned int* offsets, unsigned int num_offsets,
                         gpiod_line_bulk* bulk) {
  gpiod_line_bulk_init(bulk);
  for (unsigned i = 0; i < num_offsets; ++i) {
    gpiod_line* line = gpiod_chip_get_line(chip, offsets[i]);
    if (line == nullptr) return -1;
    gpiod_line_bulk_add(bulk, line);
  }
  return 0;
}

const char* gpiod_line_consumer(gpiod_line* line) {
  ModelledChip& m = Model(line->chip);
  if (!m.heldBy[line->offset].empty()) return m.heldBy[line->offset].c_str();
  return line->requested || m.shared->owner[line->offset] != 0 ? "kavlo" : nullptr;
}

bool gpiod_line_is_used(gpiod_line* line) {
  ModelledChip& m = Model(line->chip);
  return !m.heldBy[line->offset].empty() || m.shared->owner[line->offset] != 0;
}

bool gpiod_line_is_requested(gpiod_line* line) {
  return line->requested;
}

int gpiod_line_request_bulk_output(gpiod_line_bulk* bulk, const char*, const int* default_vals) {
  return Request(bulk, default_vals, true);
}

int gpiod_line_request_bulk_input(gpiod_line_bulk* bulk, const char*) {
  return Request(bulk, nullptr, false);
}

int gpiod_line_request_output(gpiod_line* line, const char*, int default_val) {
  gpiod_line_bulk bulk = GPIOD_LINE_BULK_INITIALIZER;
  gpiod_line_bulk_add(&bulk, line);
  return Request(&bulk, &default_val, true);
}

int gpiod_line_request_input(gpiod_line* line, const char*) {
  gpiod_line_bulk bulk = GPIOD_LINE_BULK_INITIALIZER;
  gpiod_line_bulk_add(&bulk, line);
  return Request(&bulk, nullptr, false);
}

void gpiod_line_release(gpiod_line* line) {
  Release(line);
}

void gpiod_line_release_bulk(gpiod_line_bulk* bulk) {
  for (unsigned i = 0; i < bulk->num_lines; ++i) Release(bulk->lines[i]);
}

namespace {

// A value call: the state before it has held since the call before.
void NoteCall() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t nanos = static_cast<uint64_t>(now.tv_sec) * 1000000000u + now.tv_nsec;
  if (LastCall != 0 && nanos - LastCall < HoldNanos) ++Counts->shortStates;
  LastCall = nanos;
}

int SetLevels(gpiod_line_bulk* bulk, const int* values) {
  if (!AllRequested(bulk, true)) {
    ++Counts->unrequested;
    errno = EPERM;
    return -1;
  }
  std::vector<std::pair<unsigned, int>> levels;
  for (unsigned i = 0; i < bulk->num_lines; ++i) {
    levels.emplace_back(bulk->lines[i]->offset, values != nullptr ? values[i] : 0);
  }
  PutLevels(Model(bulk->lines[0]->chip), levels, true);
  return 0;
}

int LevelOf(gpiod_line* line) {
  if (!line->requested) {
    ++Counts->unrequested;
    errno = EPERM;
    return -1;
  }
  ModelledChip& m = Model(line->chip);
  return line->output ? m.shared->level[line->offset] : InputLevel(m, line->offset);
}

}  // namespace

int gpiod_line_set_value_bulk(gpiod_line_bulk* bulk, const int* values) {
  NoteCall();
  ++Counts->setCalls;
  return SetLevels(bulk, values);
}

int gpiod_line_set_value(gpiod_line* line, int value) {
  ++Counts->perLineCalls;
  gpiod_line_bulk bulk = GPIOD_LINE_BULK_INITIALIZER;
  gpiod_line_bulk_add(&bulk, line);
  return SetLevels(&bulk, &value);
}

int gpiod_line_get_value(gpiod_line* line) {
  NoteCall();
  ++Counts->getCalls;
  return LevelOf(line);
}

int gpiod_line_get_value_bulk(gpiod_line_bulk* bulk, int* values) {
  ++Counts->perLineCalls;
  for (unsigned i = 0; i < bulk->num_lines; ++i) {
    values[i] = LevelOf(bulk->lines[i]);
    if (values[i] < 0) return -1;
  }
  return 0;
}

}  // extern "C"
