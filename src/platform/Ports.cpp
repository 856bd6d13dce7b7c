#include "platform/Ports.h"

#include <cstring>
#include <vector>

#include "platform/ParallelPort.h"

namespace kavlo {

PrinterPort PrinterPorts[3];
PrinterPort* LastPort = &PrinterPorts[0];
bool SimulatorStoodIn = false;

PrinterPort* FindPortSlow(uint16_t address) {
  for (PrinterPort& port : PrinterPorts) {
    if (port.kind != PortKind::None && static_cast<uint16_t>(address - port.base) < 3) {
      LastPort = &port;
      return &port;
    }
  }
  return nullptr;
}

static constexpr uint16_t PositionWords[3] = {0x378, 0x278, 0x3BC};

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

// A real port's word is its I/O address, or the position's word where the system does not tell
// it or where an earlier port already answers to that address.
static void SetupReal(PrinterPort& port, int position, const FoundPort& found) {
  auto word = static_cast<uint16_t>(found.base);
  if (word < 3) word = PositionWords[position];
  for (int i = 0; i < position; ++i) {
    const PrinterPort& earlier = PrinterPorts[i];
    if (earlier.kind != PortKind::None && static_cast<uint16_t>(word - earlier.base + 2) < 5) {
      word = PositionWords[position];
    }
  }
  port.kind = PortKind::Backend;
  port.backend = found.backend;
  port.name = found.name;
  port.base = word;
}

static bool SetupNamedReal(PrinterPort& port, int position, const std::string& entry,
                           std::string& error) {
  std::string name = entry.rfind("/dev/", 0) == 0 ? entry.substr(5) : entry;
  for (const FoundPort& found : FindRealPorts()) {
    if (found.name == name || found.device == entry || found.device == "/dev/" + name) {
      SetupReal(port, position, found);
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
    const std::vector<FoundPort>& found = FindRealPorts();
    for (size_t i = 0; i < found.size() && i < 3; ++i) {
      SetupReal(PrinterPorts[i], static_cast<int>(i), found[i]);
    }
    if (!found.empty()) return true;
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
    if (entry == "none") continue;
    if (entry == "absent") {
      port.kind = PortKind::Absent;
      port.name = entry;
    } else if (entry == "sim" || (entry.rfind("sim:", 0) == 0 && entry.size() > 4)) {
      if (!SetupSimulated(port, entry == "sim" ? DefaultEmulatorPath() : entry.substr(4), error)) {
        return false;
      }
    } else if (entry.rfind("parport", 0) == 0 || entry.rfind("/dev/parport", 0) == 0) {
      if (!SetupNamedReal(port, static_cast<int>(i), entry, error)) return false;
      continue;
    } else {
      error = "unknown entry '" + entry + "' in KAVLO_PORTS (use sim, sim:PATH, absent, none, " +
              "parportN or /dev/parportN)";
      return false;
    }
    port.base = PositionWords[i];
  }
  return true;
}

void ReleasePorts() {
  ReleaseRealPorts();
}

}  // namespace kavlo
