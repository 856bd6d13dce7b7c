// The simulated emulator as a port backend: the device model on its memory file, paced like
// slower hardware when a time per register access is given.
#pragma once

#include <cstdint>

#include "platform/base/MonotonicClock.h"
#include "platform/ports/Ports.h"
#include "platform/ports/SimulatedEmulator.h"

namespace kavlo {

// The clock a paced device keeps its time by: the monotonic clock, or a test's own.
struct PaceClock {
  virtual ~PaceClock() = default;
  virtual uint64_t Now() { return MonotonicNanos(); }
  virtual void SleepUntil(uint64_t when) { SleepUntilNanos(when); }
};
extern PaceClock MonotonicPace;

struct Pace {
  uint32_t nanos = 0;  // the device's time per register access; 0: no pace
  uint64_t due = 0;    // when the device is ready for the next access
  PaceClock* clock = &MonotonicPace;
};

// Waits until a paced device is ready for its next register access. Over any run of accesses
// the time taken is at least the pace for each; a wait too short to sleep for is slept longer,
// and the accesses it covers then pass at once, so that no pace spins a processor.
void PaceAccess(Pace& pace);

struct SimulatedPort final : PortBackend {
  SimulatedEmulator device;
  Pace pace;
  void Out(uint16_t reg, uint8_t value) override {
    if (pace.nanos != 0) PaceAccess(pace);
    device.Out(reg, value);
  }
  uint8_t In(uint16_t reg) override {
    if (pace.nanos != 0) PaceAccess(pace);
    return device.In(reg);
  }
};

}  // namespace kavlo
