// A command whose wait for the emulator is given up (here by Ctrl-C caught, as a watch catches it)
// writes nothing, claims nothing, says so in one line on stderr and fails; each command runs in a
// child of the test, where the interrupt stays.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestWorld.h"
#include "platform/files/FileWatch.h"
#include "startup/CommandLine.h"
#include "startup/PortCheck.h"

namespace kavlo::test {
namespace {

// Runs the command with the emulator held elsewhere and the wait given up; exits with its status,
// or 99 when it wrote the emulator or claimed a result on the screen.
[[noreturn]] void RunGivenUp(TestWorld& world, const std::vector<std::string>& arguments) {
  EmulatorHeldElsewhere other(world.dir / "lpt1.bin");
  CatchInterrupt();
  std::raise(SIGINT);
  int status = arguments[0] == "--check" ? CheckPortFromCommandLine(arguments)
                                         : LoadFromCommandLine(arguments);
  bool claimed = false;
  for (int row = 1; row <= 25; ++row) {
    std::string text = TestWorld::Row(row);
    claimed = claimed || text.find("Complete") != std::string::npos ||
              text.find("holds the file") != std::string::npos ||
              text.find("Saved") != std::string::npos ||
              text.find("Written") != std::string::npos ||
              text.find("answers") != std::string::npos;
  }
  bool wrote = world.Memory()[0x10] != 0x77;
  std::_Exit(claimed || wrote ? 99 : status);
}

TEST(EmulatorNotHad, ACommandThatCannotTakeTheEmulatorFailsWithAWord) {
  TestWorld world(1);
  world.Memory()[0x10] = 0x77;
  std::string image = world.WriteFile("image.bin", std::vector<uint8_t>(0x20, 0x12));
  std::string hex = world.WriteFile("image.hex", ":0100100012DD\n:00000001FF\n");
  std::string saved = (world.dir / "saved.bin").string();
  const std::string given = "kavlo: the wait for the emulator was given up: ";
  struct Case {
    std::vector<std::string> arguments;
    std::string said;
  } cases[] = {
      {{image}, given + "nothing was written"},
      {{hex, "-h"}, given + "nothing was written"},
      {{image, "-v", "--update"}, given + "nothing was written"},
      {{image, "--map"}, given + "nothing was written"},
      {{image, "--quiet"}, "kavlo: " + image + ": the wait for the emulator was given up: nothing"},
      {{image, "--compare"}, given + "nothing was compared"},
      {{saved, "--save", "0", "FF"}, given + saved + " unchanged"},
      {{"--check"}, given + "nothing was checked"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(RunGivenUp(world, c.arguments), ::testing::ExitedWithCode(1), c.said)
        << c.arguments[0];
  }
  EXPECT_FALSE(std::filesystem::exists(saved));
}

}  // namespace
}  // namespace kavlo::test
