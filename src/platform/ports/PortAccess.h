// How the link's sequences reach a port chosen before. A sequence is written once, against a
// PinWriter: each register access it makes is one PinState, and a sample of status bit 7 is a
// state too. The states go to the simulator's device model inline when the simulator runs
// unpaced, so that a transaction is one straight run of code, and to the port's backend as a run
// of states otherwise (a paced simulator among them). The choice is one branch per transaction.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ports/PortTable.h"

namespace kavlo {

// A busy pause of n no-operation instructions; no timer, no system call.
inline void BusyPause(int n) {
  for (int i = 0; i < n; ++i) asm volatile("nop");
}

// Makes the states of a sequence one register access at a time, each the pins after the access,
// and hands each to sink.Put. It starts from the idle control value, which every operation
// leaves; the first access of every operation writes the data register.
template <typename Sink>
struct PinWriter {
  Sink& sink;
  PinState pins{};
  void Data(uint8_t value, uint8_t pause = 0) {
    pins.data = value;
    Put(PinAccess::Data, pause);
  }
  void Control(uint8_t value, uint8_t pause = 0) {
    pins.control = value;
    Put(PinAccess::Control, pause);
  }
  void Sample() { Put(PinAccess::Sample, 0); }

 private:
  void Put(PinAccess access, uint8_t pause) {
    pins.access = access;
    pins.pause = pause;
    sink.Put(pins);
  }
};

// The simulator's device model as the states' sink: each state its register access, at once, on
// the sink's own copy of the registers, which the compiler keeps in machine registers. samples
// holds status bit 7 of each sample so far, the first the highest.
struct DeviceSink {
  SimulatedEmulator device;
  uint32_t samples = 0;
  void Put(const PinState& state) {
    if (state.access == PinAccess::Data) {
      device.Out(DataRegister, state.data);
    } else if (state.access == PinAccess::Control) {
      device.Out(ControlRegister, state.control);
    } else {
      samples = (samples << 1) | ((device.In(StatusRegister) >> 7) & 1u);
    }
    BusyPause(state.pause);
  }
};

// The states of one or more sequences kept for a backend's run.
template <size_t Capacity>
struct StateRun {
  PinState states[Capacity];
  size_t count = 0;
  size_t samples = 0;
  void Put(const PinState& state) {
    states[count++] = state;
    samples += state.access == PinAccess::Sample ? 1 : 0;
  }
};

// A sequence's states as one run of the backend's; its samples' bits, the first the highest.
template <size_t MaxStates, typename Emit>
[[gnu::noinline]] uint32_t RunOnBackend(PortBackend& backend, Emit emit) {
  StateRun<MaxStates> run;
  PinWriter<StateRun<MaxStates>> pins{run};
  emit(pins);
  uint8_t samples[MaxStates];
  backend.Run(run.states, run.count, samples);
  uint32_t bits = 0;
  for (size_t i = 0; i < run.samples; ++i) bits = (bits << 1) | (samples[i] & 1u);
  return bits;
}

// Runs emit(PinWriter&), a sequence of at most MaxStates states with up to 32 samples, on port,
// and gives status bit 7 of its samples, the first the highest. An unpaced simulator, still the
// port's own backend, runs it on its device model inline.
template <size_t MaxStates, typename Emit>
inline uint32_t RunOnPort(PrinterPort& port, Emit emit) {
  if (port.backend != &port.sim || port.sim.pace.nanos != 0) {
    return RunOnBackend<MaxStates>(*port.backend, emit);
  }
  DeviceSink sink{port.sim.device};
  PinWriter<DeviceSink> pins{sink};
  emit(pins);
  port.sim.device = sink.device;
  return sink.samples;
}

}  // namespace kavlo
