#include "app/Editor.h"

#include <string>

#include "app/MainScreen.h"
#include "app/MemoryView.h"
#include "app/ScreenLayout.h"
#include "app/ViewState.h"
#include "link/EmulatorTurn.h"
#include "link/RecordKeeping.h"
#include "loaders/HexText.h"
#include "platform/dos/Console.h"
#include "platform/terminal/Keyboard.h"
#include "platform/terminal/Video.h"
#include "screen/CursorShape.h"
#include "screen/Frames.h"
#include "screen/KeyInput.h"
#include "screen/ScreenAreas.h"

namespace kavlo {

namespace {

// The last start a page can have and still show 16 whole lines.
constexpr EmulatorAddress LastPageStart = 0x1FF00;
constexpr int PageRows = 16;
// Window columns of the first hex digit: the line's first and last byte, and the last byte of
// the first half and the first of the second, on either side of the "- ".
constexpr int FirstByteColumn = 8, LastByteColumn = 55, FirstHalfEndColumn = 29,
              SecondHalfColumn = 34;

EmulatorAddress NextPageAddress = 0;
int CursorColumn = 8;
int CursorRow = 1;
std::string GotoText;
std::string HexEntry;

EmulatorAddress PageStart() {
  return NextPageAddress - 0x100;
}

bool IsUpperHexDigit(uint8_t c) {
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
  SaveArea(GoToAddressPlace.saved, saved);
  ShadeArea(GoToAddressPlace.shadow, 0);
  FillArea(GoToAddressPlace.box, 7);
  SetForeground(15);
  SetBackground(7);
  DrawBox(GoToAddressBox);
  SetForeground(14);
  GoToXY(26, 6);
  WriteText("ADDRESS : ");
  LineEdit(GotoText, 5);
  if (GotoText == EscText()) {
    RestoreArea(GoToAddressPlace.saved, saved);
    return false;
  }
  int64_t target = ParseHexLong(GotoText);
  CursorColumn = ColumnOfByte(static_cast<int>(target & 0xF));
  int64_t offset = 0;
  if (PageStart() <= target && target <= NextPageAddress - 1) {
    RestoreArea(GoToAddressPlace.saved, saved);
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
  ShadeArea(ViewArea, 1);
  DrawDumpLines(address);
  EmulatorAddress end = address + 0x100;
  address = end > TopAddress + 1 ? TopAddress + 1 : end;
}

void EditByte(uint8_t& key) {
  int secondColumn = WhereX() + 1;
  key = UpperCaseKey(key);
  if (key == 27 || !IsUpperHexDigit(key)) return;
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
    } else if (scan == 0 && IsUpperHexDigit(c)) {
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
  if (CursorColumn == LastByteColumn) {
    if (CursorRow < PageRows) {
      CursorColumn = FirstByteColumn;
      ++CursorRow;
    }
  } else {
    CursorColumn = CursorColumn == FirstHalfEndColumn ? SecondHalfColumn : CursorColumn + 3;
  }
  PutCursor();
  uint64_t changes = 0;
  {
    EmulatorTurn turn("editing");
    if (!turn.taken) {
      DrawViewAgain();  // the byte typed was not written: the page shows what is there instead
      return;
    }
    changes = ChosenRecordChanges();
    DeclareWrites(address, address);
    WriteEmulatorByte(value, address);
  }
  KeepViewAfterOwnWrite(changes);  // the byte is drawn already: the page is not read again
}

namespace {

// The frame, the view's header and the key legend; leaves the console in the editor window.
void DrawEditorScreen() {
  SetWindow(WholeScreen);
  ShadeArea(EditorShade, 1);
  IntensityOn();
  DrawBox(ViewFrame);
  StartupAttribute();
  SetWindow(WorkWindow);
  WriteDumpHeader();
  GoToXY(2, 20);
  SetForeground(14);
  SetBackground(7);
  WriteText(
      " Alt-A : Go to address  PgUp  PgDn  Home  End  ^Home  ^End   Esc   \x1B\x18\x19\x1A     ");
  SetBackground(0);
  SetForeground(3);
  SetWindow(EditorWindow);
}

// Draws the first page from CurrentAddress and puts the cursor on its first byte. A page starts
// no higher than the last whole page, so every line on screen holds bytes; an opening above it
// puts the cursor on the opening's byte.
void OpenFirstPage() {
  EmulatorAddress opening = CurrentAddress;
  NextPageAddress = opening > LastPageStart ? LastPageStart : opening < 0 ? 0 : opening;
  EmulatorAddress start = NextPageAddress;
  if (start != CurrentAddress) CurrentAddress = start;
  DrawEditorPage(NextPageAddress);
  CursorColumn = FirstByteColumn;
  CursorRow = 1;
  if (opening != start && opening > start && opening - start < 0x100) {
    CursorColumn = ColumnOfByte(opening & 0xF);
    PlaceCursorOn(opening - start);
  }
}

void Refuse() {
  WriteChar(7);
}

// The editor's extended keys. Each returns true when the cursor is to show as a block.
bool LineStart() {
  CursorColumn = FirstByteColumn;
  return false;
}
bool LineEnd() {
  CursorColumn = LastByteColumn;
  return false;
}
bool PageTop() {
  CursorColumn = FirstByteColumn;
  CursorRow = 1;
  return false;
}
bool PageBottom() {
  CursorColumn = LastByteColumn;
  CursorRow = PageRows;
  return false;
}
bool RowUp() {
  if (CursorRow == 1) {
    Refuse();
  } else {
    --CursorRow;
  }
  return false;
}
bool RowDown() {
  if (CursorRow == PageRows) {
    Refuse();
  } else {
    ++CursorRow;
  }
  return false;
}
bool ByteLeft() {
  if (CursorColumn == SecondHalfColumn) {
    CursorColumn = FirstHalfEndColumn;
  } else if (CursorColumn == FirstByteColumn) {
    Refuse();
  } else {
    CursorColumn -= 3;
  }
  return false;
}
bool ByteRight() {
  if (CursorColumn == FirstHalfEndColumn) {
    CursorColumn = SecondHalfColumn;
  } else if (CursorColumn == LastByteColumn) {
    Refuse();
  } else {
    CursorColumn += 3;
  }
  return false;
}
bool PageUp() {
  if (NextPageAddress >= 0x200) {
    DrawNewStart(NextPageAddress - 0x200);
  } else {
    Refuse();
  }
  return false;
}
bool PageDown() {  // on the last page: nothing, and no bell
  if (NextPageAddress < 0x20000) {
    DrawNewStart(NextPageAddress > LastPageStart ? LastPageStart : NextPageAddress);
  }
  return false;
}

struct EditorKey {
  uint8_t scan;
  bool (*action)();
};
constexpr EditorKey EditorKeys[] = {
    {Scan::AltA, GoToAddress}, {Scan::Home, LineStart},     {Scan::End, LineEnd},
    {Scan::CtrlHome, PageTop}, {Scan::CtrlEnd, PageBottom}, {Scan::Up, RowUp},
    {Scan::Down, RowDown},     {Scan::Left, ByteLeft},      {Scan::Right, ByteRight},
    {Scan::PgUp, PageUp},      {Scan::PgDn, PageDown},
};

// An extended key's action; other extended keys do nothing. True for the block cursor.
bool ActOnExtendedKey(uint16_t scan) {
  for (const EditorKey& key : EditorKeys) {
    if (key.scan == scan) return key.action();
  }
  return false;
}

}  // namespace

void RunEditScreen(int& move) {
  DrawEditorScreen();
  OpenFirstPage();
  PutCursor();
  while (true) {
    uint8_t key = 0;
    WatchViewInKeyWaits(true);  // the page shows other processes' writes
    uint16_t scan = ReadKeyCode(key);
    WatchViewInKeyWaits(false);
    bool block = false;
    if (key != 0) {
      CursorShape = SavedCursorShape;
      RestoreCursorShape();
      EditByte(key);
    } else {
      block = ActOnExtendedKey(scan);
    }
    PutCursor();
    CursorShape = block ? CursorLines{1, 12} : SavedCursorShape;
    RestoreCursorShape();
    if (key == 27) break;
  }
  move = MenuMoveStay;
  SetBackground(1);
}

}  // namespace kavlo
