#include "platform/terminal/LineTerminalCodes.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "platform/terminal/TerminfoPadding.h"

namespace kavlo {

namespace {

// The terminal's string for a capability without its delays, or "" (tigetstr gives -1 for a name
// that is no string capability).
std::string Capability(const char* name) {
  char* text = tigetstr(const_cast<char*>(name));
  if (text == nullptr || reinterpret_cast<intptr_t>(text) == -1) return "";
  return WithoutPadding(text);
}

}  // namespace

LineTerminalCodes LookUpLineTerminalCodes() {
  LineTerminalCodes codes;
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) return codes;
  const char* noColour = std::getenv("NO_COLOR");
  if (noColour == nullptr || *noColour == '\0') {
    codes.blinkOn = Capability("blink");
    if (!codes.blinkOn.empty()) codes.blinkOff = Capability("sgr0");
    if (codes.blinkOff.empty()) codes.blinkOn.clear();  // a blink that cannot end is left out
  }
  codes.lineDrawingOn = Capability("smacs");
  codes.lineDrawingOff = Capability("rmacs");
  std::string pairs = Capability("acsc");
  if (!codes.lineDrawingOn.empty() && !codes.lineDrawingOff.empty()) {
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
      auto letter = static_cast<unsigned char>(pairs[i]);
      if (letter < std::size(codes.lineDrawing)) codes.lineDrawing[letter] = pairs[i + 1];
    }
    codes.lineDrawingSetup = Capability("enacs");
  } else {
    codes.lineDrawingOn.clear();
    codes.lineDrawingOff.clear();
  }
  codes.ring = Capability("bel");
  codes.up = Capability("cuu1");
  del_curterm(cur_term);
  return codes;
}

}  // namespace kavlo
