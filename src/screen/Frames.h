// Frames: DrawBox through the console (window-relative, TextAttr, moves the cursor) and FrameBox
// straight into video memory at VideoSegment (absolute, its own attribute, checked arguments).
#pragma once

#include <cstdint>

namespace kavlo {

extern uint16_t VideoSegment;  // 0xB800 once SetupVideo has run, 0 before

// A box's corners as window positions, as DrawBox takes them.
struct BoxRect {
  int x1, y1, x2, y2;
};
// A frame's top-left cell (1-based screen column and row) and its size, as FrameBox takes them.
struct FrameRect {
  int column, row, width, height;
};

void DrawBox(int x1, int y1, int x2, int y2);
inline void DrawBox(const BoxRect& box) {
  DrawBox(box.x1, box.y1, box.x2, box.y2);
}
// Draws nothing when the row, the column or the width is out of range, only the two top corners
// when the height is.
void FrameBox(char horizontal, char vertical, int column, int row, int width, int height,
              uint8_t attribute);
inline void FrameBox(char horizontal, char vertical, const FrameRect& frame, uint8_t attribute) {
  FrameBox(horizontal, vertical, frame.column, frame.row, frame.width, frame.height, attribute);
}

}  // namespace kavlo
