#include "app/HelpPages.h"

#include "platform/Console.h"
#include "screen/KeyInput.h"
#include "screen/ScreenAreas.h"
#include "screen/TypeDiagram.h"

namespace kavlo {

static const char* const HelpUsageLines[] = {
    "Usage : KAVLO <filename> <option>",
    "  Example",
    "        KAVLO                    ; For menu drive",
    "        KAVLO filename           ; Load binary file",
    "        KAVLO filename -h        ; Load intel hex format file",
    "        KAVLO filenaem -h nnnnn  ; nnnnn = offset address(Hex)",
    "        KAVLO filename -s        ; Load Motorola hex format file",
    "  Option :",
    "        -b                       ; Binary file",
    "        -h                       ; Intel hex format file",
    "        -s                       ; Motorola hex format file (s19,s28)",
    "        -e                       ; Load only even byte (Binary file)",
    "        -o                       ; Load only odd byte (Binary file)",
    "        -v                       ; Verify while loading",
    "        -1,-2,-3                 ; LPT1,LPT2,LPT3",
    "  if no option appear default :-",
    "     - Binary file Type",
    "     - All byte load",
    "     - LPT1 port",
};

// The help pages' own copy of the type diagrams and where they stand.
static constexpr struct {
  uint16_t pattern;
  int x, y;
  const char* label;
} HelpDiagrams[5] = {
    {0x04D5, 5, 2, "2764   8x8 Kb"},    {0x02D5, 5, 8, "27128  16x8 Kb"},
    {0x02B5, 5, 14, "27256  32x8 Kb"},  {0x02AD, 45, 2, "27512  64x8 Kb"},
    {0x02AB, 45, 8, "27010  128x8 Kb"},
};

// Reads keys until the extended key with that scan code or Esc; true for Esc.
static bool WaitForPageKey(uint16_t pageScan) {
  while (true) {
    uint8_t key = 0;
    uint16_t scan = ReadKeyCode(key);
    if (key == 27) return true;
    if (key == 0 && scan == pageScan) return false;
  }
}

void RunHelpPages() {
  ScreenBuffer saved;
  SaveScreen(saved);
  uint8_t attr = TextAttr;
  while (true) {
    SetForeground(14);
    FillArea(1, 5, 78, 23, 1);
    for (const auto& diagram : HelpDiagrams) {
      DrawTypeDiagram(diagram.pattern, diagram.x, diagram.y);
      GoToXY(WhereX() - 18, WhereY() + 1);
      WriteText(diagram.label);
    }
    GoToXY(55, 19);
    WriteText("PgDn : Next page");
    if (WaitForPageKey(0x51)) break;
    FillArea(1, 5, 78, 23, 1);
    GoToXY(3, 1);
    for (const char* line : HelpUsageLines) WriteLine(line);
    GoToXY(50, 19);
    WriteText(" PgUp : Previous page");
    if (WaitForPageKey(0x49)) break;
  }
  TextAttr = attr;
  RestoreScreen(saved);
}

}  // namespace kavlo
