#include "app/OptionsMenu.h"

#include <iterator>
#include <string>

#include "app/MenuLists.h"
#include "app/PullDownCommands.h"
#include "app/ScreenLayout.h"
#include "link/PortSet.h"
#include "loaders/FileFormats.h"
#include "loaders/Settings.h"
#include "platform/dos/Bios.h"

namespace kavlo {

// The items of the menu, by the setting each steps.
constexpr int PortItem = 1, LoadMethodItem = 2, FileTypeItem = 3, VerifyItem = 4;

// The menu shows the new caption as it opens again after the command.
static void SetCaption(int item, const char* caption) {
  OptionMenu[item].Caption = caption;
}

// The BIOS words of LPT1 to LPT3, by n; 0 where there is no such port.
static uint16_t PortWord(int n) {
  return n == 0 ? 0 : PeekBiosWord(static_cast<uint16_t>(0x08 + 2 * (n - 1)));
}

// The row of LoadMethod in the captions' table; the first for a value it does not hold.
static size_t LoadMethodRow() {
  for (size_t i = 0; i < std::size(LoadMethodCaptions); ++i) {
    if (LoadMethodCaptions[i].method == LoadMethod) return i;
  }
  return 0;
}

// LPT1 goes to LPT2, LPT2 to LPT3 when both are there, anything else back to LPT1; without LPT1
// the first port there is, so the port never becomes 0, which would drive other hardware.
void CyclePort() {
  const uint16_t ports[] = {0, PortWord(1), PortWord(2), PortWord(3)};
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
  SetCaption(PortItem, PortCaptions[next]);
}

void CycleLoadMethod() {
  const LoadMethodCaption& next =
      LoadMethodCaptions[(LoadMethodRow() + 1) % std::size(LoadMethodCaptions)];
  LoadMethod = next.method;
  SetCaption(LoadMethodItem, next.caption);
}

void CycleFileType() {
  const FileFormat* format = FindFileFormat(FileType);
  if (format == nullptr) return;
  size_t next = static_cast<size_t>(format - FileFormats + 1) % std::size(FileFormats);
  FileType = FileFormats[next].letter;
  SetCaption(FileTypeItem, FileFormats[next].caption);
}

void ToggleVerify() {
  VerifyWrites = !VerifyWrites;
  SetCaption(VerifyItem, VerifyCaptions[VerifyWrites ? 1 : 0]);
}

void ShowOptionCaptions() {
  int port = 0;
  for (int n = 3; n >= 1; --n) {
    if (DataPort != 0 && PortWord(n) == DataPort) port = n;
  }
  SetCaption(PortItem, PortCaptions[port]);
  SetCaption(LoadMethodItem, LoadMethodCaptions[LoadMethodRow()].caption);
  SetCaption(FileTypeItem, CurrentFileFormat().caption);
  SetCaption(VerifyItem, VerifyCaptions[VerifyWrites ? 1 : 0]);
}

void RunOptionsMenu(int& move) {
  static constexpr MenuCommand commands[] = {CyclePort, CycleLoadMethod, CycleFileType,
                                             ToggleVerify};
  move = RunPullDownCommands(OptionMenuPlace, OptionMenu, OptionHelp, commands);
}

}  // namespace kavlo
