#include "screen/ScreenAreas.h"

#include "platform/dos/Console.h"

namespace kavlo {

// The colour text screen's memory: the only video mode here is 3.
static ScreenCell* AreaMemory() {
  return VideoMemory(0xB800);
}

// Calls visit(cell) for every cell of the rectangle, row by row, left to right.
template <typename Visit>
static void ForEachCell(int x1, int y1, int x2, int y2, Visit visit) {
  ScreenCell* memory = AreaMemory();
  if (memory == nullptr) return;
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      int index = (y - 1) * ScreenColumns + x;
      if (index >= 0 && index < ScreenCells) visit(memory[index]);
    }
  }
}

void FillArea(int x1, int y1, int x2, int y2, int background) {
  auto attribute = static_cast<uint8_t>((background << 4) | (TextAttr & 0x0F));
  ForEachCell(x1, y1, x2, y2, [&](ScreenCell& cell) { cell = {' ', attribute}; });
}

void ShadeArea(int x1, int y1, int x2, int y2, int background) {
  auto bits = static_cast<uint8_t>((background << 4) & 0x7F);
  ForEachCell(x1, y1, x2, y2, [&](ScreenCell& cell) {
    cell.attribute = static_cast<uint8_t>((cell.attribute & 0x0F) | bits);
  });
}

void SaveArea(int x1, int y1, int x2, int y2, AreaBuffer& buffer) {
  int k = 0;
  ForEachCell(x1, y1, x2, y2, [&](ScreenCell& cell) {
    if (k < AreaCells) buffer[k++] = cell;
  });
}

void RestoreArea(int x1, int y1, int x2, int y2, const AreaBuffer& buffer) {
  int k = 0;
  ForEachCell(x1, y1, x2, y2, [&](ScreenCell& cell) {
    if (k < AreaCells) cell = buffer[k++];
  });
}

void SaveScreen(ScreenBuffer& buffer) {
  if (ScreenCell* memory = AreaMemory()) {
    for (int i = 0; i < ScreenCells; ++i) buffer[i] = memory[i];
  }
}

void RestoreScreen(const ScreenBuffer& buffer) {
  if (ScreenCell* memory = AreaMemory()) {
    for (int i = 0; i < ScreenCells; ++i) memory[i] = buffer[i];
  }
}

}  // namespace kavlo
