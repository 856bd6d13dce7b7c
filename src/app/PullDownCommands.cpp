#include "app/PullDownCommands.h"

#include "app/MainScreen.h"
#include "app/ScreenLayout.h"
#include "platform/dos/Console.h"
#include "platform/ports/Ports.h"
#include "platform/terminal/Keyboard.h"
#include "screen/AreaCovers.h"
#include "screen/Menus.h"
#include "screen/ScreenAreas.h"

namespace kavlo {

int RunPullDownCommands(const PullDownPlace& place, MenuList& menu, const HelpLineList& help,
                        std::span<const MenuCommand> commands) {
  AreaBuffer saved;
  SaveArea(place.saved, saved);
  const BoxRect& f = place.frame;
  OpenCover(
      {place.saved, PullDownBox(f.x1, f.y1, f.x2, f.y2), PullDownShadow(f.x1, f.y1, f.x2, f.y2)},
      saved);
  int choice = 0;  // PullDownMenu opens on the item the menu remembers
  int key = 0;
  while (true) {
    PullDownMenu(choice, key, place.frame.x1, place.frame.y1, place.frame.x2, place.frame.y2, menu,
                 help);
    bool command = key == 13 && choice >= 1 && static_cast<size_t>(choice) <= commands.size();
    if (command) {
      CheckMemoryFiles();  // each command begins on a memory file that still holds its writes
      commands[static_cast<size_t>(choice - 1)]();
    }
    SetWindow(MenuWindow);
    if (!command) break;  // Esc, Left, Right, or Enter on Exit
  }
  CloseCover(saved);
  RestoreArea(place.saved, saved);
  if (key == ExtendedKeyOf(Scan::Left)) return MenuMoveLeft;
  return key == ExtendedKeyOf(Scan::Right) ? MenuMoveRight : MenuMoveStay;
}

}  // namespace kavlo
