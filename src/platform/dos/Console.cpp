#include "platform/dos/Console.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>

#include "platform/base/Fatal.h"
#include "platform/base/MonotonicClock.h"
#include "platform/base/Signals.h"
#include "platform/base/WriteAll.h"
#include "platform/terminal/Keyboard.h"
#include "platform/terminal/LineTerminalCodes.h"
#include "platform/terminal/NarrowGlyphs.h"
#include "platform/terminal/Presenter.h"
#include "platform/terminal/Video.h"

namespace kavlo {

uint8_t TextAttr = 0x07;

namespace {

ConsoleFace Face = ConsoleFace::Line;
ConsoleWindow Window;
uint8_t StartAttr = 0x07;
int PendingScan = -1;
// Keys read during a wait that did not want them, for the next key reads, oldest first.
std::deque<int> KeptKeys;

// The line face keeps its own grid of 25 rows of up to 255 columns (the longest text), so that
// a console line comes out whole; at the end the rows written go to stdout, and a row that
// scrolls out at the top goes first. On a terminal every character is shown at once instead.
constexpr int LineColumns = 255;

struct LineGrid {
  ScreenCell cells[ScreenRows * LineColumns];
  int cursorColumn = 0;
  int cursorRow = 0;
  int extent[ScreenRows] = {};     // columns written in each row (blanks written count)
  bool leftDown[ScreenRows] = {};  // a line feed left this row
  bool live = false;               // stdout is a terminal
  long base = 0;                   // the terminal line of the grid's first row
  long terminalLine = 0;           // where the terminal's cursor stands: base + row
  int terminalColumn = 0;
  bool blinking = false;
  bool lineDrawing = false;       // the terminal is in its line-drawing set
  bool lineDrawingReady = false;  // its setup has been sent
  LineTerminalCodes codes;        // live: what the terminal can show beside text
  std::string out;
  // Cells that hold a name's bytes as given (WriteAsGiven), not characters of code page 437:
  // they reach stdout unchanged. A cleared cell is a blank, the same either way.
  bool asGiven[ScreenRows * LineColumns] = {};
} LineFaceGrid;

bool WritingAsGiven = false;  // WriteAsGiven is writing

// A cell of the line face as the bytes stdout gets: its byte as given, or its character as UTF-8,
// or where the locale's charset is not UTF-8 as a byte of that charset (a line-drawing character
// as its ASCII stand-in). Safe in a signal handler.
size_t LineCellBytes(int row, int column, char* out) {
  int index = row * LineColumns + column;
  uint8_t character = LineFaceGrid.cells[index].character;
  if (LineFaceGrid.asGiven[index]) {
    *out = static_cast<char>(character);
    return 1;
  }
  if (LocaleIsUtf8()) return EncodeUtf8(CodePage437(character), out);
  *out = NarrowGlyphOf(character).byte;
  return 1;
}

// The terminal's character from its line-drawing set for a cell, or 0 where the cell is shown as
// LineCellBytes has it.
char LineDrawingCell(int row, int column) {
  int index = row * LineColumns + column;
  if (LineFaceGrid.asGiven[index] || LocaleIsUtf8()) return 0;
  char letter = NarrowGlyphOf(LineFaceGrid.cells[index].character).lineDrawing;
  return letter != 0 ? LineFaceGrid.codes.lineDrawing[static_cast<unsigned char>(letter)] : '\0';
}

// The cells and cursor the console works on: the text screen, or the line face's grid.
struct GridView {
  ScreenCell* cells;
  int columns;
  int& cursorColumn;
  int& cursorRow;
};

GridView Grid() {
  if (Face == ConsoleFace::FullScreen) {
    return {Screen.cells, ScreenColumns, Screen.cursorColumn, Screen.cursorRow};
  }
  return {LineFaceGrid.cells, LineColumns, LineFaceGrid.cursorColumn, LineFaceGrid.cursorRow};
}

// A row of the grid and its line end as UTF-8, into text; the count of bytes. Safe in a signal
// handler.
constexpr size_t RowBytes = LineColumns * 3 + 1;
size_t RowText(int row, char (&text)[RowBytes]) {
  size_t n = 0;
  for (int x = 0; x < LineFaceGrid.extent[row]; ++x) n += LineCellBytes(row, x, text + n);
  text[n++] = '\n';
  return n;
}

void EmitLine(int row) {
  char text[RowBytes];
  std::fwrite(text, 1, RowText(row, text), stdout);
}

// The rows to write: those written, and those a line feed left.
int RowsHeld() {
  int rows = 0;
  for (int y = 0; y < ScreenRows; ++y) {
    if (LineFaceGrid.extent[y] > 0 || LineFaceGrid.leftDown[y]) rows = y + 1;
  }
  return rows;
}

// Into or out of the terminal's line-drawing set.
void SetLineDrawing(bool on) {
  LineGrid& grid = LineFaceGrid;
  if (on == grid.lineDrawing) return;
  if (on && !grid.lineDrawingReady) grid.out += grid.codes.lineDrawingSetup;
  grid.lineDrawingReady = true;
  grid.out += on ? grid.codes.lineDrawingOn : grid.codes.lineDrawingOff;
  grid.lineDrawing = on;
}

void SetBlinking(bool blink) {
  if (blink == LineFaceGrid.blinking) return;
  SetLineDrawing(false);  // the end of the blink may end the line-drawing set too
  LineFaceGrid.out += blink ? LineFaceGrid.codes.blinkOn : LineFaceGrid.codes.blinkOff;
  LineFaceGrid.blinking = blink;
}

// One cell of the grid to the terminal at its cursor, which moves on by one column.
void SendCell(int row, int column) {
  ScreenCell cell = LineFaceGrid.cells[row * LineColumns + column];
  SetBlinking((cell.attribute & 0x80) != 0);
  char drawn = LineDrawingCell(row, column);
  SetLineDrawing(drawn != 0);
  char bytes[4];
  if (drawn != 0) {
    LineFaceGrid.out += drawn;
  } else {
    LineFaceGrid.out.append(bytes, LineCellBytes(row, column, bytes));
  }
  LineFaceGrid.terminalColumn = column + 1;
}

// Moves the terminal's cursor to a row and column of the grid with relative moves: line ends
// down, the terminal's own code up, and to the right the grid's cells again, which the terminal
// shows already, so that no code is needed there.
void MoveTerminalCursor(int row, int column) {
  long line = LineFaceGrid.base + row;
  if (line > LineFaceGrid.terminalLine) {
    for (long i = LineFaceGrid.terminalLine; i < line; ++i) LineFaceGrid.out += "\r\n";
    LineFaceGrid.terminalColumn = 0;
  }
  for (long i = line; i < LineFaceGrid.terminalLine; ++i) LineFaceGrid.out += LineFaceGrid.codes.up;
  LineFaceGrid.terminalLine = line;
  if (column < LineFaceGrid.terminalColumn) {
    LineFaceGrid.out += '\r';
    LineFaceGrid.terminalColumn = 0;
  }
  while (LineFaceGrid.terminalColumn < column) SendCell(row, LineFaceGrid.terminalColumn);
}

void ShowLive(int row, int column) {
  MoveTerminalCursor(row, column);
  SendCell(row, column);
}

// Whether the terminal's cursor stands after text on its line, for a signal handler.
volatile sig_atomic_t LiveLineHoldsText = 0;

// The text goes out and is forgotten with the ending signals held: their handlers write what is
// not yet sent and end the line that holds text, so a signal just after the write must not find
// the text still held (it would come twice) nor the line's state of before.
void SendLive() {
  if (LineFaceGrid.out.empty()) return;
  sigset_t before = HoldEndingSignals();
  std::fwrite(LineFaceGrid.out.data(), 1, LineFaceGrid.out.size(), stdout);
  std::fflush(stdout);
  LineFaceGrid.out.clear();
  LiveLineHoldsText = LineFaceGrid.terminalColumn != 0;
  ReleaseEndingSignals(before);
}

// What a signal handler writes to end the line-drawing set and the blink, where the terminal has
// them.
char SignalReset[64];
size_t SignalResetLength = 0;

// Ctrl-C, SIGTERM, SIGHUP or SIGQUIT while the line face writes to a terminal: the attributes (the
// blink of " Loading...") are reset and the line is ended before the program dies of the signal, so
// that the shell's prompt comes back plain, on a line of its own.
void OnLineSignal(int signal) {
  WriteAll(STDOUT_FILENO, SignalReset, SignalResetLength);
  if (LiveLineHoldsText) WriteAll(STDOUT_FILENO, "\r\n", 2);
  SetSignalHandler(signal, SIG_DFL);
  raise(signal);
}

// The line face's text still held, written from a signal handler that ends the program on a
// failure: no allocation, no stdio. Such a fault comes from the device model's own access to
// emulator memory, never while the grid changes. A terminal's line that holds text is ended, so
// that the report starts a line.
void FlushLineGridInHandler() {
  if (Face != ConsoleFace::Line) return;
  const LineGrid& grid = LineFaceGrid;
  if (grid.live) {
    WriteAll(STDOUT_FILENO, grid.out.data(), grid.out.size());
    if (grid.blinking || grid.lineDrawing) WriteAll(STDOUT_FILENO, SignalReset, SignalResetLength);
    if (grid.terminalColumn != 0) WriteAll(STDOUT_FILENO, "\r\n", 2);
    return;
  }
  char text[RowBytes];
  for (int y = 0, rows = RowsHeld(); y < rows; ++y) WriteAll(STDOUT_FILENO, text, RowText(y, text));
}

// Writes out and forgets the rows of the line face: those written, and those a line feed left.
// With endLine, a terminal's line that holds text is ended.
void FlushLineGrid(bool endLine) {
  if (LineFaceGrid.live) {
    MoveTerminalCursor(LineFaceGrid.cursorRow, LineFaceGrid.cursorColumn);
    if (endLine && LineFaceGrid.terminalColumn != 0) {
      LineFaceGrid.out += "\r\n";
      ++LineFaceGrid.terminalLine;
      LineFaceGrid.terminalColumn = 0;
    }
    SetLineDrawing(false);
    SetBlinking(false);
    SendLive();
  } else {
    for (int y = 0, rows = RowsHeld(); y < rows; ++y) EmitLine(y);
    std::fflush(stdout);
  }
  LineFaceGrid.base =
      LineFaceGrid.terminalLine;  // the next grid starts on the terminal's current line
  for (int y = 0; y < ScreenRows; ++y) {
    LineFaceGrid.extent[y] = 0;
    LineFaceGrid.leftDown[y] = false;
  }
}

ScreenCell& CellAt(int column, int row) {
  GridView g = Grid();
  return g.cells[row * g.columns + column];
}

// The line face's top row leaves the grid (its window is the whole grid): where stdout is no
// terminal it is written out now; a terminal has shown it and scrolls by itself. Each row's extent
// moves up with its cells.
void ScrollLineGrid() {
  if (LineFaceGrid.live) {
    ++LineFaceGrid.base;
  } else {
    EmitLine(0);
    std::fflush(stdout);  // nothing is left in stdio's buffer that a signal handler cannot send
  }
  std::copy(LineFaceGrid.extent + 1, LineFaceGrid.extent + ScreenRows, LineFaceGrid.extent);
  std::copy(LineFaceGrid.leftDown + 1, LineFaceGrid.leftDown + ScreenRows, LineFaceGrid.leftDown);
  bool* marks = LineFaceGrid.asGiven;
  std::copy(marks + LineColumns, std::end(LineFaceGrid.asGiven), marks);
  LineFaceGrid.extent[ScreenRows - 1] = 0;
  LineFaceGrid.leftDown[ScreenRows - 1] = false;
}

void ScrollUp() {
  if (Face == ConsoleFace::Line) ScrollLineGrid();
  int left = Window.left - 1, right = Window.right - 1;
  for (int y = Window.top - 1; y < Window.bottom - 1; ++y) {
    for (int x = left; x <= right; ++x) CellAt(x, y) = CellAt(x, y + 1);
  }
  for (int x = left; x <= right; ++x) CellAt(x, Window.bottom - 1) = {' ', TextAttr};
}

void LineFeed() {
  GridView g = Grid();
  if (Face == ConsoleFace::Line) LineFaceGrid.leftDown[g.cursorRow] = true;
  if (g.cursorRow < Window.bottom - 1) {
    ++g.cursorRow;
  } else {
    ScrollUp();
  }
}

void Bell() {
  if (Face == ConsoleFace::FullScreen) {
    if (ScreenPresenter* presenter = CurrentScreenPresenter()) presenter->Bell();
  } else if (LineFaceGrid.live) {
    LineFaceGrid.out += LineFaceGrid.codes.ring;
  }
}

void PutChar(uint8_t c) {
  GridView g = Grid();
  switch (c) {
    case 7:
      Bell();
      return;
    case 8:
      if (g.cursorColumn > Window.left - 1) --g.cursorColumn;
      return;
    case 10:
      LineFeed();
      return;
    case 13:
      g.cursorColumn = Window.left - 1;
      return;
    default:
      break;
  }
  ScreenCell cell{c, TextAttr};
  CellAt(g.cursorColumn, g.cursorRow) = cell;
  if (Face == ConsoleFace::Line) {
    LineFaceGrid.asGiven[g.cursorRow * LineColumns + g.cursorColumn] = WritingAsGiven;
    int& extent = LineFaceGrid.extent[g.cursorRow];
    if (extent < g.cursorColumn + 1) extent = g.cursorColumn + 1;
    if (LineFaceGrid.live) ShowLive(g.cursorRow, g.cursorColumn);
  }
  if (++g.cursorColumn > Window.right - 1) {
    g.cursorColumn = Window.left - 1;
    LineFeed();
  }
}

uint64_t LastShown = 0;  // MonotonicNanos of the last present

// Work that writes text while it runs (a load in a dialog) still shows it now and then.
void AfterWrite() {
  if (Face == ConsoleFace::Line) {
    if (LineFaceGrid.live) SendLive();
    return;
  }
  uint64_t now = MonotonicNanos();
  if (now - LastShown >= 40000000) {  // 40 ms
    LastShown = now;
    PresentScreen();
  }
}

}  // namespace

void SetupConsole(ConsoleFace face) {
  Face = face;
  Window = ConsoleWindow{};
  PendingScan = -1;
  KeptKeys.clear();
  if (face == ConsoleFace::Line) {
    static LineGrid fresh;
    LineFaceGrid = fresh;
    LineFaceGrid.live = isatty(STDOUT_FILENO) == 1;
    LiveLineHoldsText = 0;
    SetupLocaleGlyphs();
    if (LineFaceGrid.live) {
      LineFaceGrid.codes = LookUpLineTerminalCodes();
      // Out of the line-drawing set, then the blink off.
      std::string reset = LineFaceGrid.codes.lineDrawingOff + LineFaceGrid.codes.blinkOff;
      SignalResetLength = std::min(reset.size(), sizeof SignalReset);
      std::copy_n(reset.data(), SignalResetLength, SignalReset);
      CatchEndingSignals(OnLineSignal);
    }
    Window.right = LineColumns;
    SetExitFlush(FlushConsole);
    SetSignalSafeFlush(FlushLineGridInHandler);
  }
  GridView g = Grid();
  StartAttr = g.cells[g.cursorRow * g.columns + g.cursorColumn].attribute & 0x7F;
  TextAttr = StartAttr;
}

void FlushConsole(bool beforeReport) {
  if (Face == ConsoleFace::Line) FlushLineGrid(beforeReport);
}

void EndLiveLineForNote() {
  LineGrid& grid = LineFaceGrid;
  if (Face != ConsoleFace::Line || !grid.live || grid.terminalColumn == 0) return;
  grid.out += "\r\n";
  ++grid.terminalLine;
  grid.terminalColumn = 0;
  SendLive();
}

void SetWindow(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x2 > Grid().columns || y2 > ScreenRows || x1 > x2 || y1 > y2) return;
  Window = ConsoleWindow{x1, y1, x2, y2};
  Grid().cursorColumn = x1 - 1;
  Grid().cursorRow = y1 - 1;
}

ConsoleWindow CurrentWindow() {
  return Window;
}

void GoToXY(int x, int y) {
  int column = Window.left - 1 + x - 1, row = Window.top - 1 + y - 1;
  if (x < 1 || y < 1 || column > Window.right - 1 || row > Window.bottom - 1) return;
  Grid().cursorColumn = column;
  Grid().cursorRow = row;
}

int WhereX() {
  return Grid().cursorColumn - (Window.left - 1) + 1;
}
int WhereY() {
  return Grid().cursorRow - (Window.top - 1) + 1;
}

int TerminalColumn() {
  return Face == ConsoleFace::Line && LineFaceGrid.live ? LineFaceGrid.terminalColumn : 0;
}

void MoveTerminalToCursor() {
  if (Face != ConsoleFace::Line || !LineFaceGrid.live) return;
  MoveTerminalCursor(LineFaceGrid.cursorRow, LineFaceGrid.cursorColumn);
  SendLive();
}

void WriteChar(uint8_t character) {
  PutChar(character);
  AfterWrite();
}

void WriteText(const std::string& text) {
  for (char c : text) PutChar(static_cast<uint8_t>(c));
  AfterWrite();
}

void WriteAsGiven(const std::string& text) {
  WritingAsGiven = true;
  WriteText(text);
  WritingAsGiven = false;
}

void EndLine() {
  PutChar(13);
  PutChar(10);
  AfterWrite();
}

void WriteLine(const std::string& text) {
  for (char c : text) PutChar(static_cast<uint8_t>(c));
  EndLine();
}

void ClearWindow() {
  if (Face == ConsoleFace::Line) FlushLineGrid(false);
  for (int y = Window.top - 1; y < Window.bottom; ++y) {
    for (int x = Window.left - 1; x < Window.right; ++x) CellAt(x, y) = {' ', TextAttr};
  }
  Grid().cursorColumn = Window.left - 1;
  Grid().cursorRow = Window.top - 1;
}

void ClearToEndOfLine() {
  GridView g = Grid();
  for (int x = g.cursorColumn; x < Window.right; ++x) CellAt(x, g.cursorRow) = {' ', TextAttr};
}

void DeleteLine() {
  GridView g = Grid();
  for (int y = g.cursorRow; y < Window.bottom - 1; ++y) {
    for (int x = Window.left - 1; x < Window.right; ++x) CellAt(x, y) = CellAt(x, y + 1);
  }
  for (int x = Window.left - 1; x < Window.right; ++x)
    CellAt(x, Window.bottom - 1) = {' ', TextAttr};
}

void SetForeground(int colour) {
  uint8_t blink = colour > 15 ? 0x80 : 0;
  TextAttr = static_cast<uint8_t>((TextAttr & 0x70) | (colour & 0x0F) | blink);
}

void SetBackground(int colour) {
  TextAttr = static_cast<uint8_t>((TextAttr & 0x8F) | ((colour & 7) << 4));
}

void IntensityOn() {
  TextAttr |= 0x08;
}
void StartupAttribute() {
  TextAttr = StartAttr;
}
void (*KeyWaitIdle)() = nullptr;
int KeyWaitPeriod = 0;

void SetKeyWaitIdle(void (*idle)(), int periodMs) {
  KeyWaitIdle = idle;
  KeyWaitPeriod = periodMs;
}

// A key, waiting up to limitMs for it (-1: for ever, running the idle work meanwhile); a kept
// key comes first unless only a key typed now will do.
int ReadKeyValueBy(int limitMs, bool typedNow) {
  if (Face == ConsoleFace::Line) {
    if (LineFaceGrid.live) SendLive();
    return 13;  // the line face has no keyboard: a key wait ends at once
  }
  PresentScreen();
  LastShown = MonotonicNanos();
  if (!typedNow && !KeptKeys.empty()) {
    int key = KeptKeys.front();
    KeptKeys.pop_front();
    return key;
  }
  KeyboardBackend* keyboard = CurrentKeyboardBackend();
  if (keyboard == nullptr) EndProgram(0);
  while (true) {
    bool idles = limitMs < 0 && KeyWaitIdle != nullptr;
    int key = limitMs >= 0 ? keyboard->NextKeyWithin(limitMs)
              : idles      ? keyboard->NextKeyWithin(KeyWaitPeriod)
                           : keyboard->NextKey();
    if (key == EndOfInput) EndProgram(0);
    if (key != NoKeyYet || !idles) return key;
    KeyWaitIdle();
    PresentScreen();
  }
}

int ReadKeyValue() {
  return ReadKeyValueBy(-1, false);
}

int ReadTypedKeyWithin(int limitMs) {
  return ReadKeyValueBy(limitMs, true);
}

void KeepKeyForLater(int key) {
  KeptKeys.push_back(key);
}

uint8_t ReadKey() {
  if (PendingScan >= 0) {
    uint8_t scan = static_cast<uint8_t>(PendingScan);
    PendingScan = -1;
    return scan;
  }
  int key = ReadKeyValue();
  if (IsExtendedKey(key)) {
    PendingScan = ScanCodeOf(key);
    return 0;
  }
  return static_cast<uint8_t>(key);
}

void WaitForAnyKey() {
  PendingScan = -1;
  if (Face == ConsoleFace::Line) {
    if (LineFaceGrid.live) SendLive();
    return;
  }
  PresentScreen();
  LastShown = MonotonicNanos();
  if (!KeptKeys.empty()) {
    KeptKeys.pop_front();
    return;
  }
  if (KeyboardBackend* keyboard = CurrentKeyboardBackend()) keyboard->NextKey();
}

}  // namespace kavlo
