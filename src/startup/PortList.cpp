#include "startup/PortList.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/Formatted.h"
#include "platform/ports/FtdiCable.h"
#include "platform/ports/GpioPort.h"
#include "platform/ports/NoPortAdvice.h"
#include "platform/ports/ParallelPort.h"
#include "platform/ports/SimulatedEmulator.h"

namespace kavlo {

namespace {

// One port: what it is called, what more is known of it, and the entry that names it.
std::string PortLine(const std::string& name, const std::string& details,
                     const std::string& entry) {
  return Formatted("  %-12s %-32s KAVLO_PORTS=%s", name.c_str(), details.c_str(), entry.c_str());
}

// A kind's heading, and why its list cannot be had when a search of the system failed.
std::vector<std::string> Heading(const char* title, const std::string& trouble) {
  std::vector<std::string> lines = {title};
  if (!trouble.empty()) lines.push_back("  none listed: " + trouble);
  return lines;
}

std::vector<std::string> PrinterPortLines() {
  std::vector<std::string> lines = {PpdevLoaded("/")
                                        ? "Printer ports (the ppdev module is loaded):"
                                        : "Printer ports (the ppdev module is not loaded: sudo "
                                          "modprobe ppdev):"};
  for (const FoundPort& port : FindRealPorts()) {
    std::string details = port.device;
    if (port.base != 0) details += Formatted(" at 0x%lX", port.base);
    lines.push_back(PortLine(port.name, details, port.name));
  }
  return lines;
}

std::vector<std::string> FtdiLines() {
  std::string trouble;
  std::vector<FtdiAdapter> adapters = FindFtdiAdapters(trouble);
  std::vector<std::string> lines = Heading("FTDI adapters:", trouble);
  for (const FtdiAdapter& adapter : adapters) {
    std::string details = adapter.denied ? "(no permission: the udev rule), " + adapter.busAddress
                                         : adapter.description + ", " + adapter.busAddress;
    lines.push_back(
        PortLine(adapter.serial.empty() ? "(no serial)" : adapter.serial, details, adapter.entry));
  }
  return lines;
}

std::vector<std::string> GpioLines() {
  std::string trouble;
  std::vector<GpioChip> chips = FindGpioChips(trouble);
  std::vector<std::string> lines = Heading("GPIO chips:", trouble);
  for (const GpioChip& chip : chips) {
    std::string details = chip.denied ? "(no permission: the udev rule)"
                                      : chip.label + ", " + std::to_string(chip.lines) +
                                            (chip.lines == 1 ? " line" : " lines");
    lines.push_back(PortLine(chip.name, details, "gpio:" + chip.name + ":D0,D1,C0,C1,C2,C3,S7"));
  }
  return lines;
}

std::vector<std::string> SimulatorLines() {
  std::string error;
  std::string path = DefaultEmulatorPath(error);
  return {"The simulated emulator:",
          PortLine("sim", path.empty() ? "(no home folder)" : path, "sim or sim:PATH")};
}

// The kinds of port, in the order they are listed.
constexpr std::vector<std::string> (*Kinds[])() = {PrinterPortLines, FtdiLines, GpioLines,
                                                   SimulatorLines};

}  // namespace

void ShowPorts() {
  for (auto kind : Kinds) {
    std::vector<std::string> lines = kind();
    if (lines.size() == 1) lines.emplace_back("  none found");
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  }
}

}  // namespace kavlo
