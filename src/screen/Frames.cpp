#include "screen/Frames.h"

#include "platform/dos/Console.h"
#include "platform/terminal/Video.h"

namespace kavlo {

uint16_t VideoSegment = 0;

void DrawBox(int x1, int y1, int x2, int y2) {
  GoToXY(x1, y1);
  WriteChar(218);
  for (int x = x1 + 1; x <= x2 - 1; ++x) WriteChar(196);
  GoToXY(x1, y2);
  WriteChar(192);
  for (int x = x1 + 1; x <= x2 - 1; ++x) WriteChar(196);
  for (int y = y1 + 1; y <= y2 - 1; ++y) {
    GoToXY(x1, y);
    WriteChar(179);
  }
  GoToXY(x2, y1);
  WriteChar(191);
  for (int y = y1 + 1; y <= y2 - 1; ++y) {
    GoToXY(x2, y);
    WriteChar(179);
  }
  GoToXY(x2, y2);
  WriteChar(217);
}

void FrameBox(char horizontal, char vertical, int column, int row, int width, int height,
              uint8_t attribute) {
  bool doubleH = horizontal == 'D' || horizontal == 'd';
  bool doubleV = vertical == 'D' || vertical == 'd';
  uint8_t lineH = doubleH ? 205 : 196, lineV = doubleV ? 186 : 179;
  static constexpr uint8_t corners[4][4] = {
      {218, 191, 192, 217}, {213, 184, 212, 190}, {214, 183, 211, 189}, {201, 187, 200, 188}};
  const uint8_t* corner = corners[(doubleH ? 1 : 0) + (doubleV ? 2 : 0)];
  ScreenCell* memory = VideoMemory(VideoSegment);
  auto put = [&](int x, int y, uint8_t character) {
    int index = (y - 1) * ScreenColumns + (x - 1);
    if (memory != nullptr && index >= 0 && index < ScreenCells)
      memory[index] = {character, attribute};
  };
  // Every argument counts as an unsigned byte, so 0 and 256 are out of range alike.
  column = static_cast<uint8_t>(column);
  row = static_cast<uint8_t>(row);
  width = static_cast<uint8_t>(width);
  height = static_cast<uint8_t>(height);
  if (row < 1 || row > ScreenRows || column < 1 || column > ScreenColumns || width < 2 ||
      width > ScreenColumns)
    return;
  int right = column + width - 1;
  put(column, row, corner[0]);
  put(right, row, corner[1]);
  if (height < 2 || height > ScreenRows) return;  // the two top corners stay
  int bottom = row + height - 1;
  for (int y = row + 1; y < bottom; ++y) {
    put(column, y, lineV);
    put(right, y, lineV);
  }
  put(column, bottom, corner[2]);
  put(right, bottom, corner[3]);
  for (int x = column + 1; x < right; ++x) {
    put(x, row, lineH);
    put(x, bottom, lineH);
  }
}

}  // namespace kavlo
