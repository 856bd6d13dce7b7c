#include "platform/ports/NoPortAdvice.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "platform/files/Folders.h"

namespace kavlo {

namespace {

// Where the parport driver lists its ports, by kernel version.
constexpr const char* DriverFolders[] = {"sys/class/parport", "sys/bus/parport/devices",
                                         "proc/sys/dev/parport"};

bool IsPortName(const std::string& name) {
  return name.size() > 7 &&
         std::all_of(name.begin() + 7, name.end(), [](char c) { return std::isdigit(c) != 0; });
}

// The first port the driver knows that has no device node, or "".
std::string PortWithoutDevice(const std::string& root) {
  for (const char* folder : DriverFolders) {
    for (const FolderEntry& entry : ListFolder(root + folder, "parport")) {
      if (!IsPortName(entry.name)) continue;
      if (access((root + "dev/" + entry.name).c_str(), F_OK) != 0) return entry.name;
    }
  }
  return "";
}

}  // namespace

std::string NoPortAdvice(const std::string& root) {
  static const char simulatorHint[] = "set KAVLO_PORTS=sim to use the simulated emulator";
  std::string port = PortWithoutDevice(root.empty() || root.back() == '/' ? root : root + "/");
  if (!port.empty()) {
    return "the printer port " + port + " has no device /dev/" + port +
           ": the ppdev module is not loaded (sudo modprobe ppdev); or " + simulatorHint;
  }
  return std::string(
             "no printer port found: load the ppdev module (sudo modprobe ppdev), join "
             "the 'lp' group (sudo adduser $USER lp, then log in again), or ") +
         simulatorHint;
}

bool PpdevLoaded(const std::string& root) {
  std::string folder = root.empty() || root.back() == '/' ? root : root + "/";
  return access((folder + "sys/module/ppdev").c_str(), F_OK) == 0;
}

}  // namespace kavlo
