#include "app/Editor.h"

#include <string>

#include "app/MainScreen.h"
#include "app/MemoryView.h"
#include "loaders/HexText.h"
#include "loaders/Settings.h"
#include "platform/Console.h"
#include "screen/CursorShape.h"
#include "screen/Frames.h"
#include "screen/KeyInput.h"
#include "screen/ScreenAreas.h"

namespace kavlo {

namespace {

// The last start a page can have and still show 16 whole lines.
constexpr EmulatorAddress LastPageStart = 0x1FF00;

EmulatorAddress NextPageAddress = 0;
int CursorColumn = 8;
int CursorRow = 1;
std::string GotoText;
std::string HexEntry;

EmulatorAddress PageStart() {
  return NextPageAddress - 0x100;
}

bool IsHexDigit(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}
// The column of a byte's first hex digit from its index 0..15 in the line.
int ColumnOfByte(int k) {
  return k < 8 ? 3 * k + 8 : 3 * k + 10;
}

void PutCursor() {
  GoToXY(CursorColumn, CursorRow);
}

void DrawNewStart(EmulatorAddress start) {
  NextPageAddress = start;
  GoToXY(1, 1);
  CurrentAddress = start;
  DrawEditorPage(NextPageAddress);
}

void PlaceCursorOn(int64_t offset) {
  CursorRow = offset < 16 ? 1 : static_cast<int>(offset / 16 + 1 > 16 ? 16 : offset / 16 + 1);
}

// Alt-A: asks for an address and moves there. True when an address was entered.
bool GoToAddress() {
  AreaBuffer saved;
  SaveArea(23, 11, 47, 14, saved);
  ShadeArea(24, 12, 47, 14, 0);
  FillArea(23, 11, 45, 13, 7);
  SetForeground(15);
  SetBackground(7);
  DrawBox(24, 5, 44, 7);
  SetForeground(14);
  GoToXY(26, 6);
  WriteText("ADDRESS : ");
  LineEdit(GotoText, 5);
  if (GotoText == EscText()) {
    RestoreArea(23, 11, 47, 14, saved);
    return false;
  }
  int64_t target = ParseHexLong(GotoText);
  CursorColumn = ColumnOfByte(static_cast<int>(target & 0xF));
  int64_t offset = 0;
  if (PageStart() <= target && target <= NextPageAddress - 1) {
    RestoreArea(23, 11, 47, 14, saved);
    offset = target - PageStart();
  } else {
    int64_t start = target & 0xFFFF0;
    if (start > LastPageStart) start = LastPageStart;
    offset = target - start;
    DrawNewStart(static_cast<EmulatorAddress>(start));
  }
  PlaceCursorOn(offset);
  return true;
}

}  // namespace

void DrawEditorPage(EmulatorAddress& address) {
  SetBackground(1);
  ShadeArea(1, 4, 80, 23, 1);
  DrawDumpLines(address);
  EmulatorAddress end = address + 0x100;
  address = end > TopAddress + 1 ? TopAddress + 1 : end;
}

void EditByte(uint8_t& key) {
  int secondColumn = WhereX() + 1;
  key = UpperCaseKey(key);
  if (key == 27 || !IsHexDigit(key)) return;
  TextAttr = 0x1E;
  int k = (CursorColumn - 8) / 3;
  EmulatorAddress address = (PageStart() + (CursorRow - 1) * 16 + k) & 0x1FFFF;
  WriteChar(key);
  WriteChar(' ');
  WriteChar(8);
  HexEntry = std::string(1, static_cast<char>(key));
  while (true) {
    uint8_t c = 0;
    uint16_t scan = ReadKeyCode(c);
    if (scan == 0) c = UpperCaseKey(c);
    if (c == 27) {
      key = 27;
      return;
    }
    if (c == 8) {
      if (WhereX() == secondColumn) {
        WriteChar(8);
        HexEntry.clear();
      }
    } else if (scan == 0 && IsHexDigit(c)) {
      WriteChar(c);
      HexEntry += static_cast<char>(c);
      if (HexEntry.size() == 2) break;
    } else {
      WriteChar(7);
    }
  }
  uint8_t value = static_cast<uint8_t>(ParseHexWord(HexEntry));
  GoToXY((CursorColumn - 8) / 3 + 61, CursorRow);
  WriteChar(DumpCharacter(value));
  if (CursorColumn == 55) {
    if (CursorRow < 16) {
      CursorColumn = 8;
      ++CursorRow;
    }
  } else {
    CursorColumn = CursorColumn == 29 ? 34 : CursorColumn + 3;
  }
  PutCursor();
  WriteEmulatorByte(value, address);
}

void RunEditScreen(int& move) {
  SetWindow(1, 1, 80, 25);
  ShadeArea(1, 5, 80, 22, 1);
  IntensityOn();
  DrawBox(1, 4, 80, 24);
  StartupAttribute();
  SetWindow(2, 5, 80, 24);
  WriteDumpHeader();
  GoToXY(2, 20);
  SetForeground(14);
  SetBackground(7);
  WriteText(
      " Alt-A : Go to address  PgUp  PgDn  Home  End  ^Home  ^End   Esc   \x1B\x18\x19\x1A     ");
  SetBackground(0);
  SetForeground(3);
  SetWindow(2, 7, 79, 23);
  TopAddress = 0x1FFFF;
  // A page starts no higher than the last whole page, so every line on screen holds bytes.
  EmulatorAddress opening = CurrentAddress;
  NextPageAddress = opening > LastPageStart ? LastPageStart : opening < 0 ? 0 : opening;
  EmulatorAddress start = NextPageAddress;
  if (start != CurrentAddress) CurrentAddress = start;
  DrawEditorPage(NextPageAddress);
  CursorColumn = 8;
  CursorRow = 1;
  if (opening != start && opening > start && opening - start < 0x100) {
    CursorColumn = ColumnOfByte(opening & 0xF);
    PlaceCursorOn(opening - start);
  }
  PutCursor();
  while (true) {
    uint8_t key = 0;
    uint16_t scan = ReadKeyCode(key);
    bool block = false;
    if (key != 0) {
      CursorShape = SavedCursorShape;
      RestoreCursorShape();
      EditByte(key);
    } else {
      switch (scan) {
        case 0x1E:
          block = GoToAddress();
          break;
        case 0x47:
          CursorColumn = 8;
          break;
        case 0x4F:
          CursorColumn = 55;
          break;
        case 0x77:
          CursorColumn = 8;
          CursorRow = 1;
          break;
        case 0x75:
          CursorColumn = 55;
          CursorRow = 16;
          break;
        case 0x48:
          if (CursorRow == 1)
            WriteChar(7);
          else
            --CursorRow;
          break;
        case 0x50:
          if (CursorRow == 16)
            WriteChar(7);
          else
            ++CursorRow;
          break;
        case 0x4B:
          if (CursorColumn == 34)
            CursorColumn = 29;
          else if (CursorColumn == 8)
            WriteChar(7);
          else
            CursorColumn -= 3;
          break;
        case 0x4D:
          if (CursorColumn == 29)
            CursorColumn = 34;
          else if (CursorColumn == 55)
            WriteChar(7);
          else
            CursorColumn += 3;
          break;
        case 0x49:
          if (NextPageAddress >= 0x200)
            DrawNewStart(NextPageAddress - 0x200);
          else
            WriteChar(7);
          break;
        case 0x51:
          if (NextPageAddress < 0x20000) {
            DrawNewStart(NextPageAddress > LastPageStart ? LastPageStart : NextPageAddress);
          }
          break;
        default:
          break;
      }
    }
    PutCursor();
    CursorShape = block ? CursorLines{1, 12} : SavedCursorShape;
    RestoreCursorShape();
    if (key == 27) break;
  }
  move = 0;
  SetBackground(1);
}

}  // namespace kavlo
