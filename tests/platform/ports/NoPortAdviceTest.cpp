// What a user without a printer port is told, from the parport driver's entries and the device
// nodes in a folder that stands for the system's root.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestWorld.h"
#include "platform/ports/NoPortAdvice.h"

namespace kavlo::test {
namespace {

TEST(NoPortAdvice, APortWithoutItsDeviceNodeMeansThatPpdevIsMissing) {
  const std::string none =
      "no printer port found: load the ppdev module (sudo modprobe ppdev), join the 'lp' group "
      "(sudo adduser $USER lp, then log in again), or set KAVLO_PORTS=sim to use the simulated "
      "emulator";
  auto missing = [](const std::string& port) {
    return "the printer port " + port + " has no device /dev/" + port +
           ": the ppdev module is not loaded (sudo modprobe ppdev); or set KAVLO_PORTS=sim to use "
           "the simulated emulator";
  };
  struct Case {
    std::vector<std::string> paths;  // folders made under the root
    std::string advice;
  };
  const Case cases[] = {
      {{}, none},
      {{"sys/bus/parport/devices/parport0"}, missing("parport0")},
      {{"sys/class/parport/parport0", "dev/parport0", "proc/sys/dev/parport/parport1"},
       missing("parport1")},
      {{"proc/sys/dev/parport/parport2", "dev/parport2", "proc/sys/dev/parport/default",
        "sys/bus/parport/devices/parport", "sys/bus/parport/devices/parportx"},
       none},  // only parportN names a port
  };
  for (const Case& c : cases) {
    TestWorld world(0);
    for (const std::string& path : c.paths) std::filesystem::create_directories(world.dir / path);
    EXPECT_EQ(NoPortAdvice(world.dir.string()), c.advice) << c.paths.size();
    EXPECT_EQ(NoPortAdvice(world.dir.string() + "/"), c.advice) << c.paths.size();
  }
}

}  // namespace
}  // namespace kavlo::test
