// The text screen behind the video segments, and code page 437 characters as UTF-8.
#include <gtest/gtest.h>

#include "platform/terminal/Video.h"

namespace kavlo::test {
namespace {

TEST(Video, BothTextSegmentsAddressTheOneScreenAndNoOtherDoes) {
  struct Case {
    uint16_t segment;
    bool screen;
  };
  for (Case c : {Case{0xB800, true}, Case{0xB000, true}, Case{0xB801, false}, Case{0xB001, false},
                 Case{0xA000, false}, Case{0, false}}) {
    EXPECT_EQ(VideoMemory(c.segment), c.screen ? Screen.cells : nullptr) << std::hex << c.segment;
  }
}

TEST(Video, CodePointsBecomeUtf8AtEveryLengthBoundary) {
  struct Case {
    char32_t code;
    const char* utf8;
  };
  for (Case c : {Case{U'A', "A"}, Case{0x7F, "\x7F"}, Case{0x80, "\xC2\x80"},
                 Case{0xA0, "\xC2\xA0"}, Case{0x7FF, "\xDF\xBF"}, Case{0x800, "\xE0\xA0\x80"},
                 Case{0x2588, "\xE2\x96\x88"}, Case{0xFFFF, "\xEF\xBF\xBF"}}) {
    std::string out = "x";
    AppendUtf8(out, c.code);
    EXPECT_EQ(out, std::string("x") + c.utf8) << std::hex << static_cast<uint32_t>(c.code);
  }
  std::string box;
  const uint8_t characters[] = {0xC9, 0xCD, 0xBB, 0xDF, 0xFA};
  for (uint8_t character : characters) AppendUtf8(box, CodePage437(character));
  EXPECT_EQ(box, "╔═╗▀·");
}

}  // namespace
}  // namespace kavlo::test
