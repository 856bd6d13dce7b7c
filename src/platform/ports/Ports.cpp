#include "platform/ports/Ports.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "platform/base/Fatal.h"
#include "platform/ports/FtdiCable.h"
#include "platform/ports/GpioPort.h"
#include "platform/ports/ParallelPort.h"
#include "platform/ports/PortAccess.h"
#include "platform/ports/PortTable.h"

namespace kavlo {

AbsentDevice NothingAttached;
PrinterPort PrinterPorts[3];
bool SimulatorStoodIn = false;

namespace {

PrinterPort NoPort;  // never set up: nothing attached, no word

}  // namespace

void PortBackend::Run(const PinState* states, size_t count, uint8_t* samples) {
  for (size_t i = 0; i < count; ++i) {
    const PinState& state = states[i];
    if (state.access == PinAccess::Data) Out(DataRegister, state.data);
    if (state.access == PinAccess::Control) Out(ControlRegister, state.control);
    if (state.access == PinAccess::Sample)
      *samples++ = static_cast<uint8_t>(In(StatusRegister) >> 7);
    BusyPause(state.pause);
  }
}

bool PortBackend::RanUnclaimed(const PinState* states, size_t count, uint8_t* samples) {
  PortRefusal refusal;
  if (Claim(refusal)) return false;
  if (!refusal.again) PortFailure(RefusalMessage(refusal));
  PortBackend::Run(states, count, samples);  // each access as on an absent port
  return true;
}

PrinterPort& PortWithBase(uint16_t word) {
  if (word == 0) return NoPort;
  for (PrinterPort& port : PrinterPorts) {
    if (port.base == word) return port;
  }
  return NoPort;
}

// "PATH@1us": the time per register access at the end of a simulator entry, in ns, us or ms
// (1 ns to 1 s). Takes it off path; 0 when there is none. An "@" in the file's name always
// starts a time, so that a mistyped one is refused rather than taken as part of a new file's
// name; an "@" in a folder's name is the folder's.
static bool TakePace(std::string& path, uint32_t& pace, std::string& error) {
  pace = 0;
  size_t slash = path.rfind('/');
  size_t at = path.find('@', slash == std::string::npos ? 0 : slash + 1);
  if (at == std::string::npos) return true;
  std::string time = path.substr(at + 1);
  static constexpr struct {
    const char* unit;
    uint64_t nanos;
  } units[] = {{"ns", 1}, {"us", 1000}, {"ms", 1000000}};
  uint64_t count = 0;
  auto [end, failure] = std::from_chars(time.data(), time.data() + time.size(), count);
  for (const auto& unit : units) {
    if (failure == std::errc{} && std::strcmp(end, unit.unit) == 0 && count > 0 &&
        count <= 1000000000 / unit.nanos) {
      path.erase(at);
      pace = static_cast<uint32_t>(count * unit.nanos);
      return true;
    }
  }
  error =
      "bad time '" + time + "' in KAVLO_PORTS (a whole number of ns, us or ms, from 1ns to 1000ms)";
  return false;
}

static constexpr uint16_t PositionWords[] = {0x378, 0x278, 0x3BC};

// The entries, comma-separated; a gpio entry's own commas part its seven line offsets, so the
// six pieces after its first offset are its own.
static std::vector<std::string> SplitEntries(const std::string& text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    pieces.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  std::vector<std::string> entries;
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::string entry = pieces[i];
    if (entry.starts_with("gpio:")) {
      for (int n = 1; n < GpioLineCount && i + 1 < pieces.size(); ++n) entry += "," + pieces[++i];
    }
    entries.push_back(entry);
  }
  return entries;
}

// A real port's word is its I/O address, or the position's word where the system does not tell
// it or where an earlier port already answers to that address.
static void SetupReal(PrinterPort& port, int position, const FoundPort& found) {
  auto word = static_cast<uint16_t>(found.base);
  if (word < 3) word = PositionWords[position];
  for (int i = 0; i < position; ++i) {
    const PrinterPort& earlier = PrinterPorts[i];
    if (earlier.base != 0 && static_cast<uint16_t>(word - earlier.base + 2) < 5) {
      word = PositionWords[position];
    }
  }
  port.backend = found.backend;
  port.name = found.name;
  port.device = found.device;
  port.base = word;
}

namespace {

// The real ports an entry may name: those given, or this machine's, scanned when first asked.
struct RealPorts {
  const std::vector<FoundPort>* given = nullptr;
  const std::vector<FoundPort>& List() const { return given != nullptr ? *given : FindRealPorts(); }
};

// One KAVLO_PORTS entry as read, before anything is set up.
struct PortEntry {
  std::string text;
  std::string path;                 // the memory file of a simulator
  bool defaultPath = false;         // the default memory file, whose folders are made
  uint32_t paceNanos = 0;           // a paced simulator's time per register access
  const FoundPort* real = nullptr;  // the real port named
  GpioLines gpio;                   // the chip and lines of a gpio entry
  std::string ftdiDevice;           // libftdi's device string of an ftdi entry, "" for the first
};

// A kind of entry: its name, or the start of it when a parameter follows; how it is checked
// without making anything; how its port is set up.
struct EntryKind {
  const char* name;
  bool parameter;
  bool (*Check)(PortEntry& entry, const RealPorts& found, std::string& error);
  bool (*Setup)(PrinterPort& port, int position, const PortEntry& entry, std::string& error);
};

bool CheckNothing(PortEntry&, const RealPorts&, std::string&) {
  return true;
}

bool CheckDefaultSimulator(PortEntry& entry, const RealPorts&, std::string& error) {
  entry.path = DefaultEmulatorPath(error);
  entry.defaultPath = true;
  return !entry.path.empty();
}

bool UnknownEntry(const std::string& text, std::string& error) {
  error = "unknown entry '" + text +
          "' in KAVLO_PORTS (use sim, sim:PATH, sim:PATH@1us, sim@1us, " +
          "absent, none, parportN, /dev/parportN, ftdi, ftdi:DEVICE or " +
          "gpio:CHIP:D0,D1,C0,C1,C2,C3,S7)";
  return false;
}

bool CheckSimulator(PortEntry& entry, const RealPorts&, std::string& error) {
  entry.path = entry.text.substr(4);
  if (!TakePace(entry.path, entry.paceNanos, error)) return false;
  return !entry.path.empty() || UnknownEntry(entry.text, error);
}

// sim@TIME: the default memory file, paced.
bool CheckPacedDefaultSimulator(PortEntry& entry, const RealPorts& found, std::string& error) {
  std::string rest = entry.text;
  if (!TakePace(rest, entry.paceNanos, error)) return false;
  if (rest != "sim") return UnknownEntry(entry.text, error);
  return CheckDefaultSimulator(entry, found, error);
}

bool CheckReal(PortEntry& entry, const RealPorts& found, std::string& error) {
  const std::string& text = entry.text;
  std::string name = text.rfind("/dev/", 0) == 0 ? text.substr(5) : text;
  for (const FoundPort& port : found.List()) {
    if (port.name == name || port.device == text || port.device == "/dev/" + name) {
      entry.real = &port;
      return true;
    }
  }
  error = "no printer port '" + text + "' on this machine (is the parport_pc module loaded?)";
  return false;
}

// gpio:CHIP:D0,D1,C0,C1,C2,C3,S7 with an optional @TIME, each state's time on the wire (1us
// unless given).
bool CheckGpio(PortEntry& entry, const RealPorts&, std::string& error) {
  constexpr uint32_t DefaultHold = 1000;
  std::string lines = entry.text.substr(5);
  size_t colon = lines.rfind(':');
  std::string offsets = colon == std::string::npos ? "" : lines.substr(colon + 1);
  if (!TakePace(offsets, entry.paceNanos, error)) return false;
  if (entry.paceNanos == 0) entry.paceNanos = DefaultHold;
  if (colon != std::string::npos) lines = lines.substr(0, colon + 1) + offsets;
  return ReadGpioLines(lines, entry.gpio, error);
}

// A port called as its entry is, with its position's word.
void NameAsEntry(PrinterPort& port, int position, const PortEntry& entry) {
  port.name = entry.text;
  port.base = PositionWords[position];
}

bool SetupGpio(PrinterPort& port, int position, const PortEntry& entry, std::string&) {
  port.backend = MakeGpioPort(entry.gpio, entry.paceNanos, port.device);
  NameAsEntry(port, position, entry);
  return true;
}

// ftdi, ftdi@TIME, ftdi:DEVICE and ftdi:DEVICE@TIME: TIME the time each state holds on the
// wire (1us unless given).
bool CheckFtdi(PortEntry& entry, const RealPorts&, std::string& error) {
  std::string rest = entry.text.substr(4);
  if (!TakePace(rest, entry.paceNanos, error)) return false;
  if (entry.paceNanos == 0) entry.paceNanos = DefaultFtdiStateNanos;
  if (rest.empty()) return true;
  if (rest[0] != ':') return UnknownEntry(entry.text, error);
  entry.ftdiDevice = rest.substr(1);
  return CheckFtdiDevice(entry.ftdiDevice, error);
}

bool SetupFtdi(PrinterPort& port, int position, const PortEntry& entry, std::string&) {
  port.backend = MakeFtdiCable(entry.ftdiDevice, entry.paceNanos, port.device);
  NameAsEntry(port, position, entry);
  return true;
}

bool SetupNone(PrinterPort&, int, const PortEntry&, std::string&) {
  return true;
}

bool SetupAbsent(PrinterPort& port, int position, const PortEntry& entry, std::string&) {
  NameAsEntry(port, position, entry);
  return true;
}

bool SetupSimulator(PrinterPort& port, int position, const PortEntry& entry, std::string& error) {
  error = OpenSimulatedEmulator(port.sim.device, entry.path, entry.defaultPath);
  if (!error.empty()) return false;
  port.sim.pace.nanos = entry.paceNanos;
  port.backend = &port.sim;
  port.name = "sim:" + entry.path;
  port.base = PositionWords[position];
  return true;
}

bool SetupNamedReal(PrinterPort& port, int position, const PortEntry& entry, std::string&) {
  SetupReal(port, position, *entry.real);
  return true;
}

constexpr EntryKind EntryKinds[] = {
    {"none", false, CheckNothing, SetupNone},
    {"absent", false, CheckNothing, SetupAbsent},
    {"sim", false, CheckDefaultSimulator, SetupSimulator},
    {"sim:", true, CheckSimulator, SetupSimulator},
    {"sim@", true, CheckPacedDefaultSimulator, SetupSimulator},
    {"parport", true, CheckReal, SetupNamedReal},
    {"/dev/parport", true, CheckReal, SetupNamedReal},
    {"gpio:", true, CheckGpio, SetupGpio},
    {"ftdi", false, CheckFtdi, SetupFtdi},
    {"ftdi@", true, CheckFtdi, SetupFtdi},
    {"ftdi:", true, CheckFtdi, SetupFtdi},
};

const EntryKind* KindOf(const std::string& entry) {
  for (const EntryKind& kind : EntryKinds) {
    bool named =
        kind.parameter ? entry.rfind(kind.name, 0) == 0 && entry != kind.name : entry == kind.name;
    if (named) return &kind;
  }
  return nullptr;
}

// Two simulators on one memory file would each take the other's writes for their own: the file
// of the entry at position may not be that of a port set up before it, by any name.
bool CheckMemoryFileOwn(size_t position, const PortEntry& entry, std::string& error) {
  if (entry.path.empty()) return true;
  for (size_t earlier = 0; earlier < position; ++earlier) {
    if (!UsesMemoryFile(PrinterPorts[earlier].sim.device, entry.path)) continue;
    error = "KAVLO_PORTS names the memory file '" + entry.path + "' twice, for LPT" +
            std::to_string(earlier + 1) + " and LPT" + std::to_string(position + 1) +
            ": each port needs a file of its own";
    return false;
  }
  return true;
}

}  // namespace

void ClearPorts() {
  for (PrinterPort& port : PrinterPorts) {
    CloseHold(port.hold);
    CloseSimulatedEmulator(port.sim.device);
    port = PrinterPort{};
  }
}

const std::string& PortName(int position) {
  return PrinterPorts[position].name;
}

namespace {

bool SetupPortsFrom(const char* setting, const RealPorts& real, std::string& error) {
  ClearPorts();
  SetPortRelease(ReleasePorts);
  SimulatorStoodIn = false;
  if (setting == nullptr) {
    const std::vector<FoundPort>& found = real.List();
    for (size_t i = 0; i < found.size() && i < 3; ++i) {
      SetupReal(PrinterPorts[i], static_cast<int>(i), found[i]);
    }
    if (!found.empty()) return true;
    SimulatorStoodIn = true;
    setting = "sim";
  }
  std::vector<std::string> texts = SplitEntries(setting);
  if (texts.size() > 3) {
    error = "KAVLO_PORTS names more than three ports (LPT1, LPT2, LPT3)";
    return false;
  }
  // Every entry is read and checked before the first memory file is made.
  std::vector<PortEntry> entries(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    entries[i].text = texts[i];
    const EntryKind* kind = KindOf(texts[i]);
    if (kind == nullptr) return UnknownEntry(texts[i], error);
    if (!kind->Check(entries[i], real, error)) return false;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!CheckMemoryFileOwn(i, entries[i], error) ||
        !KindOf(texts[i])->Setup(PrinterPorts[i], static_cast<int>(i), entries[i], error)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool SetupPorts(const char* setting, const std::vector<FoundPort>& found, std::string& error) {
  return SetupPortsFrom(setting, RealPorts{&found}, error);
}

bool SetupPorts(const char* setting, std::string& error) {
  return SetupPortsFrom(setting, RealPorts{}, error);
}

bool IsSimulatedMemoryFile(const std::string& path) {
  for (const PrinterPort& port : PrinterPorts) {
    if (UsesMemoryFile(port.sim.device, path)) return true;
  }
  return MemoryFileInUse(path);  // another running kavlo's
}

void CheckMemoryFiles() {
  for (const PrinterPort& port : PrinterPorts) {
    std::string trouble = MemoryFileTrouble(port.sim.device);
    if (!trouble.empty()) PortFailure(trouble);
  }
}

void ReleasePorts() {
  ReleaseRealPorts();
}

bool ClaimPortAt(uint16_t word, PortRefusal& refusal) {
  PortBackend& backend = *PortWithBase(word).backend;
  bool claimed = backend.Claim(refusal);
  if (claimed) backend.Release();
  return claimed || refusal.again;
}

void RetryRefusedPorts() {
  for (PrinterPort& port : PrinterPorts) {
    port.backend->ForgetRefusal();
  }
}

std::string RefusalMessage(const PortRefusal& refusal) {
  if (!refusal.message.empty()) return refusal.message;
  return "cannot claim the printer port " + refusal.device + ": " +
         (refusal.denied ? "no permission; add your user to the 'lp' group "
                           "(sudo adduser $USER lp) and log in again"
                         : "it is busy or cannot be opened; stop the program that holds it "
                           "(a printer spooler) or load the ppdev module (sudo modprobe ppdev)");
}

}  // namespace kavlo
