#include "screen/CursorShape.h"

#include "platform/terminal/Video.h"

namespace kavlo {

CursorLines CursorShape;

void CursorOn() {
  SetCursorShape(6, 7);
}
void CursorOff() {
  SetCursorShape(1, 0);
}

void SaveCursorShape() {
  CursorShape.start = Screen.cursorStart;
  CursorShape.end = Screen.cursorEnd;
}

void RestoreCursorShape() {
  SetCursorShape(CursorShape.start, CursorShape.end);
}

}  // namespace kavlo
