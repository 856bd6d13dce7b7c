#include "platform/ports/ParallelPort.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/base/Fatal.h"
#include "platform/base/Signals.h"
#include "platform/ports/Libieee1284.h"
#include "platform/ports/PortAccess.h"

namespace kavlo {

namespace {

// An ending signal gives the claimed ports back first, then ends the program as it would have:
// by the handler that was there (the terminal's), or by the default action. It stands in front
// from the first claim on.
void ReleaseOnSignal(int signal);
EarlierEndingActions EarlierActions;

struct ParallelPort : PortBackend {
  parport* port = nullptr;
  std::string device;
  volatile bool claimed = false;
  bool refused = false;  // reads as absent until the next port choice

  // False for a refusal; one already told (again) stays quiet until the next port choice.
  bool Claim(PortRefusal& refusal) override {
    if (claimed) return true;
    if (refused) {
      refusal.device = device;
      refusal.again = true;
      return false;
    }
    int caps = CAP1284_RAW;
    int result = Libieee1284.ieee1284_open(port, F1284_EXCL, &caps);
    int error = errno;
    if (result == E1284_OK) {
      result = Libieee1284.ieee1284_claim(port);
      error = errno;
      if (result != E1284_OK) Libieee1284.ieee1284_close(port);
    }
    if (result != E1284_OK) {
      refused = true;
      refusal.device = device;
      refusal.denied = error == EACCES || error == EPERM;
      return false;
    }
    claimed = true;
    CatchEndingSignalsFirst(ReleaseOnSignal, EarlierActions);
    return true;
  }

  void ForgetRefusal() override { refused = false; }

  // A run as register calls, the claim looked at once for the whole run. The library speaks of
  // lines with the hardware-inverted ones undone; the link speaks in register values, so the
  // inverted bits are flipped here, in both directions.
  void Run(const PinState* states, size_t count, uint8_t* samples) override {
    if (RanUnclaimed(states, count, samples)) return;
    for (size_t i = 0; i < count; ++i) {
      const PinState& state = states[i];
      if (state.access == PinAccess::Data) {
        Libieee1284.ieee1284_write_data(port, state.data);
      } else if (state.access == PinAccess::Control) {
        Libieee1284.ieee1284_write_control(
            port, static_cast<unsigned char>(state.control ^ C1284_INVERTED));
      } else {
        int value = Libieee1284.ieee1284_read_status(port);
        if (value < 0) PortFailure("reading the printer port " + device + " failed");
        *samples++ = static_cast<uint8_t>(((value ^ S1284_INVERTED) >> 7) & 1);
      }
      BusyPause(state.pause);
    }
  }

  void Release() override {
    if (!claimed) return;
    claimed = false;
    Libieee1284.ieee1284_release(port);
    Libieee1284.ieee1284_close(port);
  }
};

parport_list PortList{};
std::vector<FoundPort> Found;
std::vector<std::unique_ptr<ParallelPort>> Ports;
bool Scanned = false;

}  // namespace

std::vector<FoundPort> TakeRealPorts(const parport_list& list,
                                     bool (*present)(const std::string& device)) {
  std::vector<FoundPort> taken;
  for (int i = 0; i < list.portc; ++i) {
    parport* p = list.portv[i];
    // Without the kernel's parport driver the library still lists the legacy addresses through
    // /dev/port, whether or not any hardware is there: only ports the kernel knows count.
    std::string device = p->filename != nullptr ? p->filename : "";
    if (device.rfind("/dev/parport", 0) != 0 || !present(device)) continue;
    auto backend = std::make_unique<ParallelPort>();
    backend->port = p;
    FoundPort found;
    found.name = p->name != nullptr ? p->name : "parport" + std::to_string(i);
    found.device = device;
    found.base = p->base_addr;
    backend->device = found.device;
    found.backend = backend.get();
    Ports.push_back(std::move(backend));
    taken.push_back(found);
  }
  return taken;
}

static bool DeviceExists(const std::string& device) {
  return access(device.c_str(), F_OK) == 0;
}

const std::vector<FoundPort>& FindRealPorts() {
  if (Scanned) return Found;
  Scanned = true;
  // Without the library the scan finds no port, as on a machine that has none, and says why.
  std::string trouble;
  if (!LoadLibieee1284(trouble)) {
    std::fprintf(stderr, "kavlo: %s\n", trouble.c_str());
    return Found;
  }
  if (Libieee1284.ieee1284_find_ports(&PortList, 0) == E1284_OK) {
    Found = TakeRealPorts(PortList, DeviceExists);
  }
  return Found;
}

void ReleaseRealPorts() {
  for (auto& port : Ports) port->Release();
}

namespace {

void ReleaseOnSignal(int signal) {
  ReleaseRealPorts();
  PassOnEndingSignal(signal, EarlierActions);
}

}  // namespace

}  // namespace kavlo
