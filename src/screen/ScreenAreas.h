// Rectangles of the text screen, straight in video memory: blank, shade, save and restore. A
// rectangle (x1, y1)-(x2, y2) counts columns from 0 and rows from 1; each of its rows is the run
// of x2 - x1 + 1 cells from (x1, y), going on at column 0 of the next row past column 79.
#pragma once

#include <cstdint>

#include "platform/terminal/Video.h"

namespace kavlo {

// The largest area a dialog saves, in cells; a larger rectangle keeps its first AreaCells.
constexpr int AreaCells = 513;
using AreaBuffer = ScreenCell[AreaCells];
using ScreenBuffer = ScreenCell[ScreenCells];

// A rectangle as the area operations take it.
struct AreaRect {
  int x1, y1, x2, y2;
};

void FillArea(int x1, int y1, int x2, int y2, int background);
void ShadeArea(int x1, int y1, int x2, int y2, int background);
void SaveArea(int x1, int y1, int x2, int y2, AreaBuffer& buffer);
void RestoreArea(int x1, int y1, int x2, int y2, const AreaBuffer& buffer);

inline void FillArea(const AreaRect& area, int background) {
  FillArea(area.x1, area.y1, area.x2, area.y2, background);
}
inline void ShadeArea(const AreaRect& area, int background) {
  ShadeArea(area.x1, area.y1, area.x2, area.y2, background);
}
inline void SaveArea(const AreaRect& area, AreaBuffer& buffer) {
  SaveArea(area.x1, area.y1, area.x2, area.y2, buffer);
}
inline void RestoreArea(const AreaRect& area, const AreaBuffer& buffer) {
  RestoreArea(area.x1, area.y1, area.x2, area.y2, buffer);
}
void SaveScreen(ScreenBuffer& buffer);
void RestoreScreen(const ScreenBuffer& buffer);

}  // namespace kavlo
