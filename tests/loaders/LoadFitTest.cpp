// The fit of a record file from the pass its load then runs: whole, and in parts for a file that
// plans to more than a plan holds, where the load reads the file again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "RecordText.h"
#include "TestWorld.h"
#include "loaders/FileFormats.h"
#include "loaders/LoadFit.h"
#include "loaders/RecordPlan.h"
#include "loaders/Settings.h"
#include "platform/files/Files.h"

namespace kavlo::test {
namespace {

// Intel HEX data records of 16 bytes each, value the line's number, from address on.
std::string Lines(uint16_t address, int count, int firstLine) {
  std::string text;
  for (int i = 0; i < count; ++i, address = static_cast<uint16_t>(address + 16)) {
    text +=
        IntelHexRecord(address, 0, std::vector<uint8_t>(16, static_cast<uint8_t>(firstLine + i)));
  }
  return text;
}

struct Planned {
  LoadFit fit;
  bool serves;  // the plan the fit left serves the load
};

Planned FitOf(const std::string& path, size_t limit) {
  LoadRequest request{.fileName = path, .planLimit = limit};
  RecordPlan plan;
  LoadFit fit = CheckLoadFit(*FindFileFormat(IntelHexFileType), request, &plan);
  return {fit, PlanServes(plan, FindFileFormat(IntelHexFileType)->handleRecord, request)};
}

// Lines 1 to 8 at 100..17F; line 9 moves on to 20000; lines 10 to 17 at 20000 + 140..1BF, of
// which the first four land on lines 5 to 8 after the wrap: the first such is line 10's at 140.
TEST(LoadFit, AFileInPartsIsJudgedWholeAndItsLoadReadsItAgain) {
  TestWorld world(1);
  std::string path = world.WriteFile(
      "wrap.hex", Lines(0x100, 8, 1) + ":020000040002F8\n" + Lines(0x140, 8, 10) + ":00000001FF\n");
  std::string fits = world.WriteFile("fits.hex", Lines(0x100, 8, 1) + ":00000001FF\n");
  for (size_t limit : {PlanLimit, size_t{40}, size_t{1}}) {
    SCOPED_TRACE(limit);
    Planned wrap = FitOf(path, limit);
    EXPECT_EQ(wrap.fit.overlapping, 64u);
    EXPECT_EQ(wrap.fit.first, 0x140u);
    EXPECT_EQ(wrap.fit.line, 10u);
    Planned whole = FitOf(fits, limit);
    EXPECT_EQ(whole.fit.overlapping, 0u);
    // A plan the fit had to read on to its end holds its last part, not its first.
    EXPECT_EQ(whole.serves, limit == PlanLimit);
  }
}

// The load of a file in parts: every line's bytes, in the order of the file, a later line over
// an earlier one, and the load of a plan that the fit read on to its end from the file again.
TEST(LoadFit, ALoadInPartsWritesEveryLineInTheOrderOfTheFile) {
  TestWorld world(1);
  std::string path = world.WriteFile(
      "parts.hex", Lines(0x100, 6, 1) + Lines(0x120, 1, 7) + Lines(0x200, 3, 8) + ":00000001FF\n");
  for (size_t limit : {PlanLimit, size_t{40}, size_t{1}}) {
    SCOPED_TRACE(limit);
    std::fill(world.Memory(), world.Memory() + 0x20000, 0xFF);
    LoadRequest request{.fileName = path, .planLimit = limit};
    RecordPlan plan;
    EXPECT_EQ(CheckLoadFit(*FindFileFormat(IntelHexFileType), request, &plan).overlapping, 0u);
    request.plan = &plan;
    LoadOutcome outcome = FindFileFormat(IntelHexFileType)->load(request);
    EXPECT_FALSE(outcome.failed);
    EXPECT_EQ(outcome.written, 160u);
    EXPECT_EQ(outcome.firstAddress, 0x100);
    const uint8_t* memory = world.Memory();
    for (uint32_t a = 0x100; a < 0x230; ++a) {
      uint32_t line = a < 0x160 ? (a - 0x100) / 16 + 1 : a >= 0x200 ? (a - 0x200) / 16 + 8 : 0;
      if (a >= 0x120 && a < 0x130) line = 7;  // line 7 over line 3
      ASSERT_EQ(memory[a], line == 0 ? 0xFF : line) << std::hex << a;
    }
  }
}

}  // namespace
}  // namespace kavlo::test
