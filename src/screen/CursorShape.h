// The cursor's shape as start and end scan lines: on (6, 7), off (1, 0), saved and restored.
#pragma once

#include <cstdint>

namespace kavlo {

struct CursorLines {
  uint8_t start;
  uint8_t end;
};

extern CursorLines CursorShape;

void CursorOn();
void CursorOff();
void SaveCursorShape();
void RestoreCursorShape();

}  // namespace kavlo
