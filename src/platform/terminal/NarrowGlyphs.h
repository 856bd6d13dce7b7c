// The characters of code page 437 where the locale's charset is not UTF-8: each as the charset's
// own byte for it where it has one; else the line-drawing, block and arrow characters as the
// letter of the VT100 line-drawing set that stands for them (what the terminal's acsc maps to the
// character it shows, as ncurses' ACS characters are), with an ASCII stand-in for where there is
// none; else "?". So such a terminal never gets UTF-8 bytes.
#pragma once

#include <cstdint>

namespace kavlo {

struct NarrowGlyph {
  char lineDrawing;  // the VT100 line-drawing letter ('q' for a horizontal line), or 0
  char byte;         // the ASCII stand-in of a line-drawing character, else the locale's byte
};

// Takes the charset of LC_CTYPE from the environment; whether it is UTF-8. Runs before the first
// NarrowGlyphOf, and again whenever the locale may have changed.
bool SetupLocaleGlyphs();
bool LocaleIsUtf8();  // as the last setup found it

// Safe in a signal handler.
NarrowGlyph NarrowGlyphOf(uint8_t character);

}  // namespace kavlo
