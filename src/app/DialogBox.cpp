#include "app/DialogBox.h"

#include "platform/Console.h"
#include "screen/Frames.h"

namespace kavlo {

void OpenFileDialogBox(AreaBuffer& saved, const std::string& title) {
  SaveArea(27, 9, 77, 14, saved);
  FillArea(27, 9, 76, 13, 0);
  FrameBox('d', 'd', 28, 9, 50, 5, 15);
  ShadeArea(28, 10, 77, 14, 0);
  ShadeArea(27, 9, 76, 13, 7);
  SetForeground(14);
  SetBackground(3);
  GoToXY(45, 5);
  WriteText(title);
  SetWindow(29, 10, 76, 12);
}

void CloseFileDialogBox(const AreaBuffer& saved) {
  RestoreArea(27, 9, 77, 14, saved);
}

int WaitForKeyPress() {
  return ReadKeyValue();
}

}  // namespace kavlo
