#include "app/OptionsMenu.h"

#include <iterator>
#include <string>

#include "app/MenuLists.h"
#include "app/PullDownCommands.h"
#include "app/ScreenLayout.h"
#include "link/PortSet.h"
#include "loaders/FileFormats.h"
#include "loaders/Settings.h"
#include "platform/Bios.h"

namespace kavlo {

// The menu shows the new caption as it opens again after the command.
static void SetCaption(int item, const char* caption) {
  OptionMenu[item].Caption = caption;
}

// LPT1 goes to LPT2, LPT2 to LPT3 when both are there, anything else back to LPT1; without LPT1
// the first port there is, so the port never becomes 0, which would drive other hardware.
void CyclePort() {
  static constexpr const char* captions[] = {" Port     none ", " Port     LPT1 ",
                                             " Port     LPT2 ", " Port     LPT3 "};
  const uint16_t ports[] = {0, PeekBiosWord(0x08), PeekBiosWord(0x0A), PeekBiosWord(0x0C)};
  int next = 0;
  if (DataPort == ports[1] && ports[2] != 0) {
    next = 2;
  } else if (DataPort == ports[2] && ports[2] != 0 && ports[3] != 0) {
    next = 3;
  } else {
    for (int n = 3; n >= 1; --n) {
      if (ports[n] != 0) next = n;
    }
  }
  if (next != 0) ChoosePort(ports[next]);
  SetCaption(1, captions[next]);
}

void CycleLoadMethod() {
  switch (LoadMethod) {
    case AllBytes:
      LoadMethod = OddBytes;
      SetCaption(2, " Load      Odd ");
      break;
    case OddBytes:
      LoadMethod = EvenBytes;
      SetCaption(2, " Load     Even ");
      break;
    case EvenBytes:
      LoadMethod = AllBytes;
      SetCaption(2, " Load      All ");
      break;
    default:
      break;
  }
}

void CycleFileType() {
  const FileFormat* format = FindFileFormat(FileType);
  if (format == nullptr) return;
  size_t next = static_cast<size_t>(format - FileFormats + 1) % std::size(FileFormats);
  FileType = FileFormats[next].letter;
  SetCaption(3, FileFormats[next].caption);
}

void ToggleVerify() {
  VerifyWrites = !VerifyWrites;
  SetCaption(4, VerifyWrites ? " Verify    Yes " : " Verify     No ");
}

void RunOptionsMenu(int& move) {
  static constexpr MenuCommand commands[] = {CyclePort, CycleLoadMethod, CycleFileType,
                                             ToggleVerify};
  move = RunPullDownCommands(OptionMenuPlace, OptionMenu, OptionHelp, commands);
}

}  // namespace kavlo
