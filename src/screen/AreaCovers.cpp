#include "screen/AreaCovers.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace kavlo {

namespace {

struct Cover {
  CoverPlace place;
  const AreaBuffer* key;  // the opener's buffer: what tells this cover at its close
  AreaBuffer under;
};
std::vector<Cover> Covers;

bool Holds(const AreaRect& area, int x, int y) {
  return area.y1 <= y && y <= area.y2 && area.x1 <= x && x <= area.x2;
}

// The place of cell (x, y) in a buffer of area, as SaveArea fills it; -1 outside the area, or
// past the cells a buffer holds.
int PlaceIn(const AreaRect& area, int x, int y) {
  int k = (y - area.y1) * (area.x2 - area.x1 + 1) + (x - area.x1);
  return Holds(area, x, y) && k < AreaCells ? k : -1;
}

// Calls visit(x, y, index) for the screen cells of area, index the cell's on the screen.
template <typename Visit>
void ForEachPlace(const AreaRect& area, Visit visit) {
  for (int y = area.y1; y <= area.y2; ++y) {
    for (int x = area.x1; x <= area.x2; ++x) {
      int index = (y - 1) * ScreenColumns + x;
      if (index >= 0 && index < ScreenCells) visit(x, y, index);
    }
  }
}

}  // namespace

void OpenCover(const CoverPlace& place, const AreaBuffer& under) {
  Cover& cover = Covers.emplace_back();
  cover.place = place;
  cover.key = &under;
  std::copy(std::begin(under), std::end(under), cover.under);
}

void CloseCover(AreaBuffer& under) {
  for (size_t i = Covers.size(); i-- > 0;) {
    if (Covers[i].key != &under) continue;
    std::copy(std::begin(Covers[i].under), std::end(Covers[i].under), under);
    Covers.resize(i);
    return;
  }
}

void ForgetCovers() {
  Covers.clear();
}

namespace {

// Cover i over what was drawn beneath it: it saves that, and its cells show again what they
// showed (shown, the screen before the draw). A cell of its box that a cover above lies on shows
// what that one saved (before, the covers' cells before the draw); the cover above saves it in its
// turn.
void CoverAgain(size_t i, const ScreenBuffer& shown, const std::vector<Cover>& before,
                ScreenCell* screen) {
  const CoverPlace& place = Covers[i].place;
  SaveArea(place.saved, Covers[i].under);
  ForEachPlace(place.saved, [&](int x, int y, int index) {
    ScreenCell& cell = screen[index];
    if (!Holds(place.box, x, y)) {
      if (Holds(place.shadow, x, y)) cell.attribute &= 0x0F;
      return;
    }
    cell = shown[index];
    for (size_t j = i + 1; j < Covers.size(); ++j) {
      if (int m = PlaceIn(Covers[j].place.saved, x, y); m >= 0) {
        cell = before[j].under[m];
        return;
      }
    }
  });
}

}  // namespace

void DrawBeneathCovers(void (*draw)()) {
  ScreenBuffer shown;
  SaveScreen(shown);
  std::vector<Cover> before = Covers;
  // What lies beneath them all, the topmost given back first.
  for (size_t i = Covers.size(); i-- > 0;) RestoreArea(Covers[i].place.saved, Covers[i].under);
  draw();
  ScreenCell* screen = VideoMemory(0xB800);
  if (screen == nullptr) return;
  for (size_t i = 0; i < Covers.size(); ++i) CoverAgain(i, shown, before, screen);  // lowest first
}

}  // namespace kavlo
