// The 80 x 25 text screen in place of PC video memory: cells of character (code page 437) and
// attribute, the cursor and its shape. Segments 0xB800 and 0xB000 both address this one screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kavlo {

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;
constexpr int ScreenCells = ScreenColumns * ScreenRows;

struct ScreenCell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
  bool operator==(const ScreenCell&) const = default;
};

struct TextScreen {
  ScreenCell cells[ScreenCells];
  int cursorColumn = 0;  // 0-based, absolute
  int cursorRow = 0;
  uint8_t cursorStart = 6;  // scan lines: start above end hides the cursor
  uint8_t cursorEnd = 7;
};

extern TextScreen Screen;

// The cells behind a video segment, or nullptr for a segment that addresses no screen.
ScreenCell* VideoMemory(uint16_t segment);

void SetCursorShape(uint8_t start, uint8_t end);

// Code page 437 character as a Unicode code point.
char32_t CodePage437(uint8_t character);

// A code point of the Basic Multilingual Plane as UTF-8 bytes appended to out.
void AppendUtf8(std::string& out, char32_t code);
// The same into out, which has room for 3 bytes; gives the count written. Safe in a signal
// handler.
size_t EncodeUtf8(char32_t code, char* out);

}  // namespace kavlo
