#include "screen/TypeDiagram.h"

#include "platform/dos/Console.h"
#include "screen/Frames.h"

namespace kavlo {

struct TypeDiagram {
  uint16_t pattern;
  int x, y;  // where it stands on the page of all five
  const char* label;
};

static constexpr TypeDiagram TypeDiagramPatterns[] = {
    {0x04D5, 5, 2, "2764   8x8 Kb"},    {0x02D5, 5, 8, "27128  16x8 Kb"},
    {0x02B5, 5, 14, "27256  32x8 Kb"},  {0x02AD, 45, 2, "27512  64x8 Kb"},
    {0x02AB, 45, 8, "27010  128x8 Kb"},
};

// Marks for the next bits of pattern from column c leftwards, two columns apart.
static void DrawMarks(uint16_t& pattern, int& c, int y, int count) {
  for (int i = 0; i < count; ++i) {
    GoToXY(c, (pattern & 1) ? y : y + 1);
    WriteChar(0xDF);
    c -= 2;
    pattern >>= 1;
  }
}

void DrawTypeDiagram(uint16_t pattern, int x, int y) {
  int c = x + 26;
  DrawMarks(pattern, c, y, 4);
  DrawBox(c, y - 1, c + 10, y + 2);
  c -= 4;
  DrawMarks(pattern, c, y, 8);
  DrawBox(c, y - 1, c + 18, y + 2);
}

void DrawTypeDiagrams() {
  for (const TypeDiagram& diagram : TypeDiagramPatterns) {
    DrawTypeDiagram(diagram.pattern, diagram.x, diagram.y);
    GoToXY(WhereX() - 18, WhereY() + 1);
    WriteText(diagram.label);
  }
}

}  // namespace kavlo
