#include "app/UsageText.h"

namespace kavlo {

namespace {

struct UsageLine {
  bool example;     // "        " and the program's name come first
  bool onHelpPage;  // the usage screen shows every line, the help pages these
  const char* text;
};

constexpr UsageLine Lines[] = {
    {false, true, "Usage : KAVLO <filename> <option>"},
    {false, true, "  Example"},
    {true, true, "                    ; For menu drive"},
    {true, true, " filename           ; Load binary file"},
    {true, true, " filename -h        ; Load intel hex format file"},
    {true, true, " filenaem -h nnnnn  ; nnnnn = offset address(Hex)"},
    {true, true, " filename -s        ; Load Motorola hex format file"},
    {true, false, " filename -e 100 -2 ; Load bin file,even byte,offset 100h, to LPT2"},
    {false, false, ""},
    {false, true, "  Option :"},
    {false, true, "        -b                       ; Binary file"},
    {false, true, "        -h                       ; Intel hex format file"},
    {false, true, "        -s                       ; Motorola hex format file (s19,s28)"},
    {false, true, "        -e                       ; Load only even byte (Binary file)"},
    {false, true, "        -o                       ; Load only odd byte (Binary file)"},
    {false, true, "        -v                       ; Verify while loading"},
    {false, true, "        -1,-2,-3                 ; LPT1,LPT2,LPT3"},
    {false, false, "        -?                       ; Help"},
    {false, false, "        nnnnn                    ; Offset address (hex number) no need \"-\""},
    {false, false, ""},
    {false, true, "  if no option appear default :-"},
    {false, true, "     - Binary file Type"},
    {false, true, "     - All byte load"},
    {false, true, "     - LPT1 port"},
};

}  // namespace

std::vector<std::string> UsageLines(UsagePage page) {
  bool helpPage = page == UsagePage::HelpPages;
  const char* name = helpPage ? "        KAVLO" : "        KAVLOPP";
  std::vector<std::string> lines;
  for (const UsageLine& line : Lines) {
    if (helpPage && !line.onHelpPage) continue;
    lines.push_back(line.example ? name + std::string(line.text) : line.text);
  }
  return lines;
}

}  // namespace kavlo
