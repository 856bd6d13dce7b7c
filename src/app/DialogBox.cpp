#include "app/DialogBox.h"

#include "app/ScreenLayout.h"
#include "platform/dos/Console.h"
#include "screen/AreaCovers.h"
#include "screen/Frames.h"

namespace kavlo {

void OpenFileDialogBox(AreaBuffer& saved, const std::string& title) {
  SaveArea(FileDialog.saved, saved);
  OpenCover({FileDialog.saved, FileDialog.box, FileDialog.shadow}, saved);
  FillArea(FileDialog.box, 0);
  FrameBox('d', 'd', FileDialogFrame, 15);
  ShadeArea(FileDialog.shadow, 0);
  ShadeArea(FileDialog.box, 7);
  SetForeground(14);
  SetBackground(3);
  // On the frame whichever window the caller is in (the editor's, another dialog's).
  SetWindow(WholeScreen);
  GoToXY(FileDialogTitleColumn, FileDialogFrame.row);
  WriteText(title);
  SetWindow(FileDialogText);
}

void CloseFileDialogBox(AreaBuffer& saved) {
  CloseCover(saved);
  RestoreArea(FileDialog.saved, saved);
}

int WaitForKeyPress() {
  return ReadKeyValue();
}

}  // namespace kavlo
