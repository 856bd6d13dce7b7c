// Covers over what lies beneath them, one on the other: what is drawn beneath shows around their
// boxes and shaded under their shadows, goes into their saved cells under their boxes, and shows
// there once they close; the boxes stay as they were.
#include <gtest/gtest.h>

#include "TestWorld.h"
#include "screen/AreaCovers.h"

namespace kavlo::test {
namespace {

ScreenCell& At(int x, int y) {
  return Screen.cells[(y - 1) * ScreenColumns + x];
}

// A cover as a dialog opens one: its cells saved, its box drawn in letter, its shadow shaded.
void Open(const CoverPlace& place, AreaBuffer& saved, char letter) {
  SaveArea(place.saved, saved);
  for (int y = place.shadow.y1; y <= place.shadow.y2; ++y) {
    for (int x = place.shadow.x1; x <= place.shadow.x2; ++x) At(x, y).attribute &= 0x0F;
  }
  for (int y = place.box.y1; y <= place.box.y2; ++y) {
    for (int x = place.box.x1; x <= place.box.x2; ++x)
      At(x, y) = {static_cast<uint8_t>(letter), 0x70};
  }
  OpenCover(place, saved);
}

void Close(const CoverPlace& place, AreaBuffer& saved) {
  CloseCover(saved);
  RestoreArea(place.saved, saved);
}

::testing::AssertionResult Holds(int x, int y, char character, uint8_t attribute) {
  ScreenCell cell = At(x, y);
  if (cell.character == character && cell.attribute == attribute) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << x << "," << y << ") holds '" << cell.character
                                       << "' " << std::hex << int{cell.attribute};
}

TEST(AreaCovers, WhatIsDrawnBeneathShowsAroundThemAndOnceTheyClose) {
  TestWorld world(0);
  for (ScreenCell& cell : Screen.cells) cell = {'o', 0x1E};
  const CoverPlace low{{10, 5, 30, 12}, {10, 5, 28, 11}, {11, 6, 30, 12}};
  const CoverPlace high{{15, 8, 25, 13}, {15, 8, 23, 12}, {16, 9, 25, 13}};
  AreaBuffer lowSaved, highSaved;
  Open(low, lowSaved, 'L');
  Open(high, highSaved, 'H');
  DrawBeneathCovers([] {
    for (ScreenCell& cell : Screen.cells) cell = {'n', 0x1E};
  });
  EXPECT_TRUE(Holds(0, 1, 'n', 0x1E));    // beside both
  EXPECT_TRUE(Holds(12, 7, 'L', 0x70));   // the lower box
  EXPECT_TRUE(Holds(26, 11, 'L', 0x70));  // the same, on a row of the upper one
  EXPECT_TRUE(Holds(18, 10, 'H', 0x70));  // the upper box, over the lower
  EXPECT_TRUE(Holds(29, 7, 'n', 0x0E));   // the lower shadow
  EXPECT_TRUE(Holds(29, 5, 'n', 0x1E));   // saved by the lower, but neither box nor shadow
  EXPECT_TRUE(Holds(24, 9, 'L', 0x00));   // the upper shadow on the lower box
  EXPECT_TRUE(Holds(24, 13, 'n', 0x0E));  // the upper shadow beside the lower
  Close(high, highSaved);
  EXPECT_TRUE(Holds(18, 10, 'L', 0x70));
  EXPECT_TRUE(Holds(24, 9, 'L', 0x70));
  EXPECT_TRUE(Holds(24, 13, 'n', 0x1E));
  EXPECT_TRUE(Holds(22, 12, 'n', 0x0E));  // under the upper box, in the lower shadow
  Close(low, lowSaved);
  for (int y = 5; y <= 13; ++y) {
    for (int x = 10; x <= 30; ++x) EXPECT_TRUE(Holds(x, y, 'n', 0x1E));
  }
}

}  // namespace
}  // namespace kavlo::test
