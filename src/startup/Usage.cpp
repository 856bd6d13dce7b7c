#include "startup/Usage.h"

#include "platform/Console.h"
#include "screen/TypeDiagram.h"

namespace kavlo {

static const char* const UsageLines[] = {
    "Usage : KAVLO <filename> <option>",
    "  Example",
    "        KAVLOPP                    ; For menu drive",
    "        KAVLOPP filename           ; Load binary file",
    "        KAVLOPP filename -h        ; Load intel hex format file",
    "        KAVLOPP filenaem -h nnnnn  ; nnnnn = offset address(Hex)",
    "        KAVLOPP filename -s        ; Load Motorola hex format file",
    "        KAVLOPP filename -e 100 -2 ; Load bin file,even byte,offset 100h, to LPT2",
    "",
    "  Option :",
    "        -b                       ; Binary file",
    "        -h                       ; Intel hex format file",
    "        -s                       ; Motorola hex format file (s19,s28)",
    "        -e                       ; Load only even byte (Binary file)",
    "        -o                       ; Load only odd byte (Binary file)",
    "        -v                       ; Verify while loading",
    "        -1,-2,-3                 ; LPT1,LPT2,LPT3",
    "        -?                       ; Help",
    "        nnnnn                    ; Offset address (hex number) no need \"-\"",
    "",
    "  if no option appear default :-",
    "     - Binary file Type",
    "     - All byte load",
    "     - LPT1 port",
};

void ShowUsage() {
  ClearWindow();
  for (const char* line : UsageLines) WriteLine(line);
  WaitForAnyKey();
  ClearWindow();
  DrawTypeDiagrams();
  GoToXY(1, 20);
}

}  // namespace kavlo
