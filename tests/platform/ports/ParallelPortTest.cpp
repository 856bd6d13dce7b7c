// The real-port scan over a list as the library gives it: which entries count as ports, and that
// each comes with a backend of its own.
#include <gtest/gtest.h>
#include <ieee1284.h>

#include "platform/ports/ParallelPort.h"

namespace kavlo::test {
namespace {

TEST(RealPortScan, KernelPortsCountEachWithItsOwnBackend) {
  parport ports[4] = {{"parport0", 0x378, 0, nullptr, "/dev/parport0"},
                      {"legacy", 0x278, 0, nullptr, "/dev/port"},  // not the kernel's driver
                      {nullptr, 0, 0, nullptr, "/dev/parport1"},
                      {"parport2", 0x3BC, 0, nullptr, "/dev/parport2"}};
  parport* entries[4] = {&ports[0], &ports[1], &ports[2], &ports[3]};
  parport_list list{4, entries};
  std::vector<FoundPort> found =
      TakeRealPorts(list, [](const std::string& device) { return device != "/dev/parport2"; });
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "parport0");
  EXPECT_EQ(found[0].device, "/dev/parport0");
  EXPECT_EQ(found[0].base, 0x378u);
  EXPECT_EQ(found[1].device, "/dev/parport1");
  EXPECT_EQ(found[1].base, 0u);
  EXPECT_NE(found[0].backend, nullptr);
  EXPECT_NE(found[1].backend, nullptr);
  EXPECT_NE(found[0].backend, found[1].backend);
}

}  // namespace
}  // namespace kavlo::test
