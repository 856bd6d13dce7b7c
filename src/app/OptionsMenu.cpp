#include "app/OptionsMenu.h"

#include <iterator>
#include <string>

#include "app/MenuConstants.h"
#include "app/PullDownCommands.h"
#include "link/PortSet.h"
#include "loaders/FileFormats.h"
#include "loaders/Settings.h"
#include "platform/Bios.h"
#include "platform/Console.h"

namespace kavlo {

static void SetCaption(int item, const char* caption) {
  OptionMenu[item].Caption = caption;
  GoToXY(48, OptionMenu[item].Pos);
  WriteText(caption);
}

void CyclePort() {
  uint16_t l1 = PeekBiosWord(0x08), l2 = PeekBiosWord(0x0A), l3 = PeekBiosWord(0x0C);
  if (DataPort == l1 && l2 != 0) {
    ChoosePort(l2);
    SetCaption(1, " Port     LPT2 ");
  } else if (DataPort == l2 && l2 != 0 && l3 != 0) {
    ChoosePort(l3);
    SetCaption(1, " Port     LPT3 ");
  } else if (l1 != 0) {
    ChoosePort(l1);
    SetCaption(1, " Port     LPT1 ");
  } else if (l2 != 0) {  // no LPT1: the port never becomes 0, which would drive other hardware
    ChoosePort(l2);
    SetCaption(1, " Port     LPT2 ");
  } else if (l3 != 0) {
    ChoosePort(l3);
    SetCaption(1, " Port     LPT3 ");
  } else {
    SetCaption(1, " Port     none ");
  }
}

void CycleLoadMethod() {
  switch (LoadMethod) {
    case 3:
      LoadMethod = 1;
      SetCaption(2, " Load      Odd ");
      break;
    case 1:
      LoadMethod = 2;
      SetCaption(2, " Load     Even ");
      break;
    case 2:
      LoadMethod = 3;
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
  static constexpr MenuCommand Commands[] = {CyclePort, CycleLoadMethod, CycleFileType,
                                             ToggleVerify};
  move = RunPullDownCommands({47, 1, 63, 7, 47, 5, 65, 12}, OptionMenu, OptionHelp, Commands);
}

}  // namespace kavlo
