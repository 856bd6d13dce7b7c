// Frames: DrawBox through the console (window-relative, TextAttr, moves the cursor) and FrameBox
// straight into video memory at VideoSegment (absolute, its own attribute, checked arguments).
#pragma once

#include <cstdint>

namespace kavlo {

extern uint16_t VideoSegment;  // 0xB800 once SetupVideo has run, 0 before
extern uint8_t FrameResult;    // 0 drawn; 1 row, 2 column, 3 width, 4 height out of range

void DrawBox(int x1, int y1, int x2, int y2);
void FrameBox(char horizontal, char vertical, int column, int row, int width, int height,
              uint8_t attribute);

}  // namespace kavlo
