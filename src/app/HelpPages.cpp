#include "app/HelpPages.h"

#include "app/ScreenLayout.h"
#include "app/UsageText.h"
#include "platform/dos/Console.h"
#include "platform/terminal/Keyboard.h"
#include "screen/ScreenAreas.h"
#include "screen/TypeDiagram.h"

namespace kavlo {

// Reads keys until the extended key with that scan code or Esc; true for Esc.
static bool WaitForPageKey(uint8_t pageScan) {
  while (true) {
    int key = ReadKeyValue();
    if (key == 27) return true;
    if (key == ExtendedKeyOf(pageScan)) return false;
  }
}

void RunHelpPages() {
  ScreenBuffer saved;
  SaveScreen(saved);
  uint8_t attr = TextAttr;
  while (true) {
    SetForeground(14);
    FillArea(HelpPage, 1);
    DrawTypeDiagrams();
    GoToXY(55, 19);
    WriteText("PgDn : Next page");
    if (WaitForPageKey(Scan::PgDn)) break;
    FillArea(HelpPage, 1);
    GoToXY(3, 1);
    for (const std::string& line : UsageLines(UsagePage::HelpPages)) WriteLine(line);
    GoToXY(50, 19);
    WriteText(" PgUp : Previous page");
    if (WaitForPageKey(Scan::PgUp)) break;
  }
  TextAttr = attr;
  RestoreScreen(saved);
}

}  // namespace kavlo
