// Frames: DrawBox through the console (window-relative, TextAttr, moves the cursor) and FrameBox
// straight into video memory at VideoSegment (absolute, its own attribute, checked arguments).
#pragma once

#include <cstdint>

namespace kavlo {

extern uint16_t VideoSegment;  // 0xB800 once SetupVideo has run, 0 before

void DrawBox(int x1, int y1, int x2, int y2);
// Draws nothing when the row, the column or the width is out of range, only the two top corners
// when the height is.
void FrameBox(char horizontal, char vertical, int column, int row, int width, int height,
              uint8_t attribute);

}  // namespace kavlo
