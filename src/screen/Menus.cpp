#include "screen/Menus.h"

#include "platform/dos/Console.h"
#include "platform/terminal/Keyboard.h"
#include "screen/CursorShape.h"
#include "screen/Frames.h"
#include "screen/ScreenAreas.h"

namespace kavlo {

static void WriteCaptionAt(int x, int y, const std::string& caption) {
  GoToXY(x, y);
  WriteText(caption);
}

void DrawMenuBar(int x1, int y, int x2, int y2, const MenuList& menu) {
  uint8_t savedAttr = TextAttr;
  GoToXY(x1, y);
  SetBackground(7);
  ClearToEndOfLine();
  SetForeground(0);
  for (int i = 1; i <= menu[MenuHeader].Pos; ++i) WriteCaptionAt(menu[i].Pos, y, menu[i].Caption);
  SetBackground(1);
  SetForeground(15);
  DrawBox(x1, y + 1, x2, y2);
  TextAttr = savedAttr;
}

void MenuBar(int& choice, int x1, int y, int x2, int y2, const MenuList& menu, int openMode) {
  uint8_t savedAttr = TextAttr;
  int count = menu[MenuHeader].Pos;
  DrawMenuBar(x1, y, x2, y2, menu);
  CursorOff();
  while (true) {
    SetBackground(2);
    SetForeground(15);
    WriteCaptionAt(menu[choice].Pos, y, menu[choice].Caption);
    int key = 13;
    const std::string& mask = menu[MenuHeader].Caption;
    if (openMode == 0 || choice - 1 >= static_cast<int>(mask.size()) || mask[choice - 1] == ' ') {
      key = ReadKeyValue();
    }
    if (key != 13) {
      SetBackground(7);
      SetForeground(0);
      WriteCaptionAt(menu[choice].Pos, y, menu[choice].Caption);
    }
    if (key == ExtendedKeyOf(Scan::Left)) choice = choice > 1 ? choice - 1 : count;
    if (key == ExtendedKeyOf(Scan::Right)) choice = choice < count ? choice + 1 : 1;
    if (key == 13) break;
  }
  CursorOn();
  TextAttr = savedAttr;
}

AreaRect PullDownBox(int x1, int y1, int x2, int y2) {
  return {x1, y1 + 4, x2, y2 + 4};
}

AreaRect PullDownShadow(int x1, int y1, int x2, int y2) {
  return {x1 + 1, y1 + 5, x2 + 2, y2 + 5};
}

void PullDownMenu(int& choice, int& key, int x1, int y1, int x2, int y2, MenuList& menu,
                  const HelpLineList& help) {
  uint8_t savedAttr = TextAttr;
  int count = menu[MenuHeader].Pos;
  choice = menu[MenuHeader].Caption.empty() ? 1 : menu[MenuHeader].Caption[0] - '0';
  if (choice < 1 || choice > count) choice = 1;
  SetBackground(7);
  FillArea(PullDownBox(x1, y1, x2, y2), 7);
  ShadeArea(PullDownShadow(x1, y1, x2, y2), 0);
  SetForeground(15);
  DrawBox(x1, y1, x2, y2);
  SetForeground(0);
  for (int i = 1; i <= count; ++i) WriteCaptionAt(x1 + 1, menu[i].Pos, menu[i].Caption);
  CursorOff();
  while (true) {
    SetBackground(4);
    SetForeground(15);
    WriteCaptionAt(x1 + 1, menu[choice].Pos, menu[choice].Caption);
    SetBackground(7);
    SetForeground(14);
    WriteCaptionAt(2, 20, help[choice]);
    key = ReadKeyValue();
    SetBackground(7);
    SetForeground(0);
    if (key != 13 && key != 27) WriteCaptionAt(x1 + 1, menu[choice].Pos, menu[choice].Caption);
    if (key == ExtendedKeyOf(Scan::Up)) choice = choice > 1 ? choice - 1 : count;
    if (key == ExtendedKeyOf(Scan::Down)) choice = choice < count ? choice + 1 : 1;
    menu[MenuHeader].Caption = std::string(1, static_cast<char>('0' + choice));
    if (key == 13 || key == 27 || key == ExtendedKeyOf(Scan::Left) ||
        key == ExtendedKeyOf(Scan::Right))
      break;
  }
  CursorOn();
  TextAttr = savedAttr;
}

}  // namespace kavlo
