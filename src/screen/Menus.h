// The menu bar of the main screen and the pull-down menus under it, driven by MenuList records.
#pragma once

#include <string>

#include "screen/ScreenAreas.h"

namespace kavlo {

struct MenuItem {
  int Pos = 0;          // column (bar) or row (pull-down), window-relative
  std::string Caption;  // shown unchanged; its blanks set the highlight's width
};

// The most items a menu holds.
constexpr int MenuItems = 5;

// Element MenuHeader is the header: Pos the item count, Caption the stored choice digit
// (pull-down) or the open-mask (bar). Elements 1..count are the items, each with its help line.
constexpr int MenuHeader = 0;
using MenuList = MenuItem[MenuItems + 1];
using HelpLineList = std::string[MenuItems + 1];

// The bar's captions on row y and the frame below it down to row y2, no entry highlighted.
void DrawMenuBar(int x1, int y, int x2, int y2, const MenuList& menu);
// Draws the bar and returns only on Enter, real or implied by open mode; choice is the chosen item.
void MenuBar(int& choice, int x1, int y, int x2, int y2, const MenuList& menu, int openMode);
// key, the key value that ended the menu: 13 Enter, 27 Esc, or the extended Left or Right.
void PullDownMenu(int& choice, int& key, int x1, int y1, int x2, int y2, MenuList& menu,
                  const HelpLineList& help);
// The screen cells a pull-down of that frame (in the window of the work area) fills, and those its
// shadow shades.
AreaRect PullDownBox(int x1, int y1, int x2, int y2);
AreaRect PullDownShadow(int x1, int y1, int x2, int y2);

}  // namespace kavlo
