// What the libieee1284 stand-in shares with the tests: where each modelled port keeps its
// memory and its call counts, and the record of those counts.
#pragma once

#include <cstdint>
#include <string>

namespace kavlo::test {

// The stand-in models parport0..parport2 at these base addresses, as /dev/parportN.
constexpr int StandInPortCount = 3;
constexpr unsigned long StandInBases[StandInPortCount] = {0x378, 0x278, 0x3BC};

// Counts of the calls made on one port, kept in a shared file mapping so that they outlive
// the process that made them.
struct StandInCounts {
  uint64_t finds = 0;  // ieee1284_find_ports, counted on port 0 only
  uint64_t opens = 0;
  uint64_t closes = 0;
  uint64_t claims = 0;
  uint64_t releases = 0;
  uint64_t dataWrites = 0;
  uint64_t controlWrites = 0;
  uint64_t statusReads = 0;
  uint64_t dataReads = 0;
  uint64_t controlReads = 0;
  uint64_t unclaimedAccesses = 0;  // register calls while the port was not claimed
  uint64_t claimed = 0;            // 1 while claimed
};

// STANDIN_DIR names the folder; port n keeps its memory in parportN.bin (131072 bytes) and its
// counts in parportN.counts.
inline std::string StandInMemoryPath(const std::string& dir, int port) {
  return dir + "/parport" + std::to_string(port) + ".bin";
}
inline std::string StandInCountsPath(const std::string& dir, int port) {
  return dir + "/parport" + std::to_string(port) + ".counts";
}
// While this file exists, another program holds port n: its claims are refused.
inline std::string StandInHeldPath(const std::string& dir, int port) {
  return dir + "/parport" + std::to_string(port) + ".held";
}

}  // namespace kavlo::test
