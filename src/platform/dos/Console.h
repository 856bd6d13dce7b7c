// The console: text at the cursor in TextAttr within the current window, line ends, scrolling,
// colours, and key reading. One set of operations with two faces: the line face for the
// command-line (stdout live on a terminal, or plain lines elsewhere) and the screen face over
// the 80 x 25 text screen that the interactive face draws on.
#pragma once

#include <cstdint>
#include <string>

namespace kavlo {

extern uint8_t TextAttr;

enum class ConsoleFace { Line, FullScreen };

struct ConsoleWindow {
  int left = 1, top = 1, right = 80, bottom = 25;  // 1-based screen columns and rows
};

void SetupConsole(ConsoleFace face);
// Writes out what the line face still holds; runs at the end of the program. Before a report on
// stderr, a terminal's line that holds text is ended, so that the report starts a line.
void FlushConsole(bool beforeReport);

// Before a note on stderr while the line face writes to a terminal: a line that holds text is
// ended, so that the note starts a line of its own and the text after it starts the next.
void EndLiveLineForNote();

void SetWindow(int x1, int y1, int x2, int y2);
inline void SetWindow(const ConsoleWindow& window) {
  SetWindow(window.left, window.top, window.right, window.bottom);
}
ConsoleWindow CurrentWindow();  // the window set last
void GoToXY(int x, int y);
int WhereX();
int WhereY();
// The terminal's column (from 0) where text sent to it now would start: the line face's cursor
// when the line face writes to a terminal, else the start of a line.
int TerminalColumn();
// Brings the terminal's cursor to the console's, where the line face has left it behind (a line
// end it keeps for the text that follows), so that what is drawn beside the console's text
// stands where that text goes on.
void MoveTerminalToCursor();

void WriteChar(uint8_t character);
void WriteText(const std::string& text);
// Text whose bytes stdout gets as they are, a file's name, rather than as characters of code
// page 437 (the Parts' own texts); the screen face shows it as any text.
void WriteAsGiven(const std::string& text);
void EndLine();  // carriage return and line feed
void WriteLine(const std::string& text);
void ClearWindow();
void ClearToEndOfLine();
void DeleteLine();

void SetForeground(int colour);
void SetBackground(int colour);
void IntensityOn();
void StartupAttribute();  // TextAttr := the attribute found at start-up

// One key without echo, as one value: a character, or ExtendedKey | scan code (Keyboard.h).
int ReadKeyValue();
// A key typed within limitMs, past the kept ones; NoKeyYet (Keyboard.h) when none came.
int ReadTypedKeyWithin(int limitMs);
// Keeps a key that a wait read but has no use for: the key reads after it give the kept keys
// first, in the order they were kept.
void KeepKeyForLater(int key);
// While set, a wait for a key runs idle every periodMs without a key, and shows what it drew.
// nullptr ends it.
void SetKeyWaitIdle(void (*idle)(), int periodMs);
// One key without echo: an extended key gives 0 and, at the next call, its PC scan code.
uint8_t ReadKey();
// Waits for one key, whatever it is; the end of the keyboard's input counts as the key.
void WaitForAnyKey();

}  // namespace kavlo
