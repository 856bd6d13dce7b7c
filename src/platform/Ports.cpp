#include "platform/Ports.h"

#include "platform/Fatal.h"

#include <ieee1284.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kavlo {

PrinterPort PrinterPorts[3];
bool SimulatorStoodIn = false;

static constexpr uint16_t PositionWords[3] = {0x378, 0x278, 0x3BC};
static parport_list FoundPorts{};
static bool PortsScanned = false;

static void ScanRealPorts() {
  if (PortsScanned) return;
  PortsScanned = true;
  if (ieee1284_find_ports(&FoundPorts, 0) != E1284_OK) FoundPorts = parport_list{};
}

static std::vector<std::string> SplitEntries(const std::string& text) {
  std::vector<std::string> entries;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    entries.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) return entries;
    start = comma + 1;
  }
}

static bool SetupSimulated(PrinterPort& port, const std::string& path, std::string& error) {
  if (int code = OpenSimulatedEmulator(port.sim, path); code != 0) {
    error = "cannot use '" + path + "' as the simulated emulator's memory: " +
            (code == EINVAL ? std::string("not a 131072-byte memory file") : std::strerror(code));
    return false;
  }
  port.kind = PortKind::Simulated;
  port.name = "sim:" + path;
  return true;
}

// The base word of a real port: its I/O address, or the position's word when the system does not
// tell it, and never one that an earlier port already answers to.
static uint16_t RealPortWord(const parport* found, int position) {
  uint16_t word = static_cast<uint16_t>(found->base_addr);
  if (word == 0 || word < 3) word = PositionWords[position];
  for (int i = 0; i < position; ++i) {
    if (PrinterPorts[i].kind != PortKind::None &&
        static_cast<uint16_t>(word - PrinterPorts[i].base + 2) < 5) {
      word = PositionWords[position];
    }
  }
  return word;
}

static bool SetupParallel(PrinterPort& port, int position, const std::string& entry,
                          std::string& error) {
  std::string name = entry.rfind("/dev/", 0) == 0 ? entry.substr(5) : entry;
  ScanRealPorts();
  for (int i = 0; i < FoundPorts.portc; ++i) {
    parport* found = FoundPorts.portv[i];
    std::string foundName = found->name != nullptr ? found->name : "";
    std::string device = found->filename != nullptr ? found->filename : "";
    if (foundName == name || device == "/dev/" + name || device == entry) {
      port.kind = PortKind::Parallel;
      port.parallel = found;
      port.name = name;
      port.base = RealPortWord(found, position);
      return true;
    }
  }
  error = "no printer port '" + entry + "' on this machine (is the parport_pc module loaded?)";
  return false;
}

bool SetupPorts(const char* setting, std::string& error) {
  for (PrinterPort& port : PrinterPorts) port = PrinterPort{};
  SimulatorStoodIn = false;
  if (setting == nullptr) {
    ScanRealPorts();
    int count = 0;
    for (int i = 0; i < FoundPorts.portc && count < 3; ++i) {
      PrinterPort& port = PrinterPorts[count];
      port.kind = PortKind::Parallel;
      port.parallel = FoundPorts.portv[i];
      port.name = FoundPorts.portv[i]->name != nullptr ? FoundPorts.portv[i]->name : "parport";
      port.base = RealPortWord(FoundPorts.portv[i], count);
      ++count;
    }
    if (count > 0) return true;
    SimulatorStoodIn = true;
    if (!SetupSimulated(PrinterPorts[0], DefaultEmulatorPath(), error)) return false;
    PrinterPorts[0].base = PositionWords[0];
    return true;
  }
  std::vector<std::string> entries = SplitEntries(setting);
  if (entries.size() > 3) {
    error = "KAVLO_PORTS names more than three ports (LPT1, LPT2, LPT3)";
    return false;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    PrinterPort& port = PrinterPorts[i];
    bool ok = true;
    if (entry == "none") {
      continue;
    } else if (entry == "absent") {
      port.kind = PortKind::Absent;
      port.name = entry;
    } else if (entry == "sim") {
      ok = SetupSimulated(port, DefaultEmulatorPath(), error);
    } else if (entry.rfind("sim:", 0) == 0 && entry.size() > 4) {
      ok = SetupSimulated(port, entry.substr(4), error);
    } else if (entry.rfind("parport", 0) == 0 || entry.rfind("/dev/parport", 0) == 0) {
      if (!SetupParallel(port, static_cast<int>(i), entry, error)) return false;
      continue;
    } else {
      error = "unknown entry '" + entry + "' in KAVLO_PORTS (use sim, sim:PATH, absent, none, " +
              "parportN or /dev/parportN)";
      return false;
    }
    if (!ok) return false;
    port.base = PositionWords[i];
  }
  return true;
}

void ReleasePorts() {
  for (PrinterPort& port : PrinterPorts) {
    if (port.kind == PortKind::Parallel && port.claimed) {
      auto* found = static_cast<parport*>(port.parallel);
      ieee1284_release(found);
      ieee1284_close(found);
      port.claimed = false;
    }
  }
}

// A real port is claimed, exclusively, at its first register access; a port that cannot be had
// ends the program with a message that says how to fix it.
static void ClaimPort(PrinterPort& port) {
  auto* found = static_cast<parport*>(port.parallel);
  int caps = CAP1284_RAW;
  int result = ieee1284_open(found, F1284_EXCL, &caps);
  if (result == E1284_OK) {
    result = ieee1284_claim(found);
    if (result != E1284_OK) ieee1284_close(found);
  }
  if (result != E1284_OK) {
    int error = errno;
    std::string device = found->filename != nullptr ? found->filename : ("/dev/" + port.name);
    std::string hint = result == E1284_INIT || error == EACCES || error == EPERM
                           ? "no permission: add your user to the 'lp' group (sudo adduser $USER lp) "
                             "and log in again"
                           : "the port is busy or cannot be opened: stop the program that holds it "
                             "(for example the printer spooler) or load the ppdev module";
    PortFailure("cannot claim the printer port " + device + ": " + hint);
  }
  port.claimed = true;
}

void ParallelOut(PrinterPort& port, uint16_t reg, uint8_t value) {
  if (!port.claimed) ClaimPort(port);
  auto* found = static_cast<parport*>(port.parallel);
  if (reg == 0) {
    ieee1284_write_data(found, value);
  } else if (reg == 2) {
    // The library speaks of lines, with the hardware-inverted ones undone; the link speaks in
    // register values.
    ieee1284_write_control(found, static_cast<unsigned char>(value ^ C1284_INVERTED));
  }
}

uint8_t ParallelIn(PrinterPort& port, uint16_t reg) {
  if (!port.claimed) ClaimPort(port);
  auto* found = static_cast<parport*>(port.parallel);
  int value = reg == 0   ? ieee1284_read_data(found)
              : reg == 1 ? ieee1284_read_status(found)
                         : ieee1284_read_control(found);
  if (value < 0) PortFailure("reading the printer port " + port.name + " failed");
  if (reg == 1) value ^= S1284_INVERTED;
  if (reg == 2) value ^= C1284_INVERTED;
  return static_cast<uint8_t>(value);
}

}  // namespace kavlo
