// What the command line's live output may send a terminal beside its text, as the terminal type
// says it can show it.
#pragma once

#include <string>

namespace kavlo {

// Each is "" where the terminal has none: TERM unset or unknown, or its terminfo entry without
// the capability. NO_COLOR set to any text leaves the blink out, off included.
struct LineTerminalCodes {
  std::string blinkOn;   // blink
  std::string blinkOff;  // sgr0: every attribute off, the blink the only one the line face sets
  std::string ring;      // bel: the bell
  std::string up;        // cuu1: the cursor one line up
  // The line-drawing set: enacs once before it is first used, smacs and rmacs around its
  // characters, and from acsc the character the terminal shows for each VT100 letter (0: none).
  // Empty, and no characters, unless the terminal has smacs, rmacs and acsc.
  std::string lineDrawingSetup;  // enacs
  std::string lineDrawingOn;     // smacs
  std::string lineDrawingOff;    // rmacs
  char lineDrawing[128] = {};
};

// The codes for the terminal on stdout.
LineTerminalCodes LookUpLineTerminalCodes();

}  // namespace kavlo
