// What the libgpiod stand-in shares with the tests: where the emulator on its GPIO lines keeps its
// memory and the counts of the calls made, and the record of those counts.
#pragma once

#include <cstdint>
#include <string>

namespace kavlo::test {

// Counts of the calls made on the modelled chips, kept in a shared file mapping so that they
// outlive the process that made them.
struct GpioCounts {
  uint64_t opens = 0;         // chip handles opened, by any way of naming a chip
  uint64_t closes = 0;        // chip handles closed
  uint64_t requests = 0;      // lines requested (each line of a bulk counts)
  uint64_t releases = 0;      // lines given back, by a release or by closing their chip
  uint64_t requested = 0;     // lines requested now
  uint64_t setCalls = 0;      // gpiod_line_set_value_bulk: one state of the outputs
  uint64_t getCalls = 0;      // gpiod_line_get_value: one sample of a line
  uint64_t perLineCalls = 0;  // gpiod_line_set_value, gpiod_line_get_value_bulk
  uint64_t mixedStates = 0;   // states that changed a data line and a control line at once
  uint64_t unrequested = 0;   // value calls on lines not requested, or not requested together
  uint64_t listings = 0;      // chip iterations begun
  uint64_t shortStates = 0;   // states held shorter than STANDIN_GPIO_HOLD_NS before the next call
};

// STANDIN_DIR names the folder: the emulator's memory is gpio.bin (131072 bytes), the counts
// gpio.counts.
inline std::string GpioMemoryPath(const std::string& dir) {
  return dir + "/gpio.bin";
}
inline std::string GpioCountsPath(const std::string& dir) {
  return dir + "/gpio.counts";
}

}  // namespace kavlo::test
