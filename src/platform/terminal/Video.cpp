#include "platform/terminal/Video.h"

namespace kavlo {

TextScreen Screen;

ScreenCell* VideoMemory(uint16_t segment) {
  return segment == 0xB800 || segment == 0xB000 ? Screen.cells : nullptr;
}

void SetCursorShape(uint8_t start, uint8_t end) {
  Screen.cursorStart = start;
  Screen.cursorEnd = end;
}

}  // namespace kavlo
