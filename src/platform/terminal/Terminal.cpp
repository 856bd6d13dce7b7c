#include "platform/terminal/Terminal.h"

#include <ncurses.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <optional>
#include <string>

#include "platform/base/Fatal.h"
#include "platform/base/MillisecondSetting.h"
#include "platform/base/Signals.h"
#include "platform/base/WriteAll.h"
#include "platform/terminal/KeyDecoder.h"
#include "platform/terminal/Keyboard.h"
#include "platform/terminal/NarrowGlyphs.h"
#include "platform/terminal/Presenter.h"
#include "platform/terminal/TerminfoPadding.h"
#include "platform/terminal/Video.h"

namespace kavlo {

namespace {

SCREEN* Terminal = nullptr;
int TerminalFd = STDIN_FILENO;  // where the terminal's modes are kept: stdin, else stdout
termios SavedModes{};
bool HaveSavedModes = false;
bool KeepScreen = false;
volatile sig_atomic_t Resized = 0;
// What a signal handler writes to give the terminal back: the first ResetLength bytes reset the
// attributes and show the cursor, the rest leave the alternate screen.
char RestoreBytes[128];
size_t RestoreLength = 0;
size_t ResetLength = 0;
volatile pid_t ShellChild = 0;  // the user's shell while it runs

// DOS colour order to terminal colour order.
constexpr short TerminalColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                     COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

struct CursesPresenter : ScreenPresenter {
  TextScreen shown;
  bool valid = false;
  bool brightColours = false;
  bool colours = false;
  int cursorVisibility = -1;

  void Setup() {
    colours = has_colors() && start_color() == OK;
    if (!colours) return;
    brightColours = COLORS >= 16 && COLOR_PAIRS > 128;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < (brightColours ? 16 : 8); ++fg) {
        short colour = static_cast<short>(TerminalColour[fg & 7] + (fg & 8));
        if (int pair = Pair(fg, bg); pair > 0)
          init_pair(static_cast<short>(pair), colour, TerminalColour[bg]);
      }
    }
  }

  // 16 colours: pairs 1..128. 8 colours: 64 pairs, numbered 0..63, and pair 0 (the terminal's
  // own colours) stands for black on black, which shows no text anyway.
  int Pair(int fg, int bg) const { return brightColours ? 1 + fg + 16 * bg : (fg & 7) + 8 * bg; }

  void DrawCell(int row, int column, ScreenCell cell) {
    wchar_t glyph[2] = {static_cast<wchar_t>(CodePage437(cell.character)), 0};
    int fg = cell.attribute & 0x0F, bg = (cell.attribute >> 4) & 7;
    attr_t attributes = (cell.attribute & 0x80) ? A_BLINK : A_NORMAL;
    if (!LocaleIsUtf8()) NarrowCell(cell.character, glyph[0], attributes);
    short pair = 0;
    if (colours) {
      pair = static_cast<short>(Pair(fg, bg));
      if (!brightColours && (fg & 8)) attributes |= A_BOLD;
    } else {
      // As a monochrome PC screen shows colours: a light grey background in reverse, every other
      // background plain, a bright foreground bold. So the bright highlight of the menu bar and of
      // a pull-down stands out from the reverse entries beside it.
      if (bg == 7) attributes |= A_REVERSE;
      if (fg & 8) attributes |= A_BOLD;
    }
    cchar_t cchar;
    setcchar(&cchar, glyph, attributes, pair, nullptr);
    mvadd_wch(row, column, &cchar);
  }

  // A character where the locale's charset is not UTF-8: the charset's own, else the terminal's
  // line-drawing character (ncurses' ACS, which is ncurses' own ASCII stand-in where the terminal
  // has none).
  static void NarrowCell(uint8_t character, wchar_t& glyph, attr_t& attributes) {
    NarrowGlyph narrow = NarrowGlyphOf(character);
    chtype drawn = narrow.lineDrawing != 0 ? NCURSES_ACS(narrow.lineDrawing) : 0;
    if ((drawn & A_ALTCHARSET) != 0) {
      glyph = static_cast<wchar_t>(drawn & A_CHARTEXT);
      attributes |= A_ALTCHARSET;
    } else {
      glyph = static_cast<wchar_t>(std::btowc(static_cast<unsigned char>(narrow.byte)));
    }
  }

  void Present(const TextScreen& screen) override {
    if (Resized) HandleResize();
    if (TooSmall()) {
      if (valid || cursorVisibility != 0) {
        erase();
        ShowWrapped("kavlo needs a terminal of 80 x 24 or more (this one is " +
                    std::to_string(COLS) + " x " + std::to_string(LINES) +
                    "): make it larger, or press q to leave");
        curs_set(0);
        cursorVisibility = 0;
        refresh();
      }
      valid = false;
      return;
    }
    int rows = LINES < ScreenRows ? LINES : ScreenRows;
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < ScreenColumns; ++column) {
        int i = row * ScreenColumns + column;
        if (!valid || !(screen.cells[i] == shown.cells[i])) {
          DrawCell(row, column, screen.cells[i]);
          shown.cells[i] = screen.cells[i];
        }
      }
    }
    valid = true;
    int visibility = screen.cursorStart > screen.cursorEnd               ? 0
                     : screen.cursorStart <= 1 && screen.cursorEnd >= 12 ? 2
                                                                         : 1;
    if (visibility != cursorVisibility) {
      curs_set(visibility);
      cursorVisibility = visibility;
    }
    if (screen.cursorRow < rows) move(screen.cursorRow, screen.cursorColumn);
    refresh();
  }

  bool TooSmall() const { return COLS < ScreenColumns || LINES < ScreenRows - 1; }

  // Writes the text from the top left, broken between words to fit the terminal's width.
  static void ShowWrapped(const std::string& text) {
    int row = 0;
    std::string line;
    size_t at = 0;
    while (at < text.size() && row < LINES) {
      size_t end = text.find(' ', at);
      std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? text.size() : end + 1;
      if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > COLS) {
        mvaddnstr(row++, 0, line.c_str(), COLS);
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty() && row < LINES) mvaddnstr(row, 0, line.c_str(), COLS);
  }

  void HandleResize() {
    Resized = 0;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      resizeterm(size.ws_row, size.ws_col);
    }
    clear();
    valid = false;
    cursorVisibility = -1;
  }

  void Bell() override { beep(); }
};

CursesPresenter Presenter;

// Ends the program from a terminal too small to show it; the note goes before the terminal is
// given back, so that a terminal without an alternate screen is left clear.
[[noreturn]] void LeaveTooSmall() {
  erase();
  refresh();
  EndProgram(0);
}

struct TerminalKeyboard : KeyboardBackend {
  // How long the rest of an escape sequence is awaited before a lone Esc is taken as the key.
  timespec loneEscWait{0, 50000000};  // 50 ms
  uint8_t bytes[64];
  size_t length = 0;
  KeyCharset charset = KeyCharset::Utf8;  // the user's locale's

  // Waits up to limit (nullptr: for ever) for more bytes; false when none came or at the end of
  // input, which the next wait for ever meets again. A resize redraws the screen at once, also
  // one that comes just before the wait: the resize signal is held back from the check of its
  // flag until ppoll lets it in. With other, the wait also ends, with false and otherReady set,
  // when that file can be read.
  bool ended = false;  // the keyboard's input has ended

  bool Fill(const timespec* limit, int other = -1, bool* otherReady = nullptr) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {other, POLLIN, 0}};
    sigset_t resize, others;
    sigemptyset(&resize);
    sigaddset(&resize, SIGWINCH);
    while (true) {
      sigprocmask(SIG_BLOCK, &resize, &others);
      if (Resized) {
        sigprocmask(SIG_SETMASK, &others, nullptr);
        Presenter.Present(Screen);
        continue;
      }
      int ready = ppoll(fds, other >= 0 ? 2 : 1, limit, &others);
      int error = errno;
      sigprocmask(SIG_SETMASK, &others, nullptr);
      if (ready < 0 && error == EINTR) continue;
      if (ready > 0 && other >= 0 && fds[1].revents != 0) {
        *otherReady = true;
        return false;
      }
      if (ready < 0) ended = true;
      if (ready <= 0) return false;
      ssize_t n = read(STDIN_FILENO, bytes + length, sizeof bytes - length);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      ended = n <= 0;
      if (n <= 0) return false;
      length += static_cast<size_t>(n);
      return true;
    }
  }

  int NextKey() override { return NextKeyBy(nullptr); }

  int NextKeyWithin(int limitMs) override {
    timespec limit{limitMs / 1000, static_cast<long>(limitMs % 1000) * 1000000};
    return NextKeyBy(&limit);
  }

  // The next key, waiting up to limit for its first byte (nullptr: for ever).
  int NextKeyBy(const timespec* limit) {
    while (true) {
      if (length == 0 && !Fill(limit)) return limit != nullptr && !ended ? NoKeyYet : EndOfInput;
      size_t consumed = 0;
      int key = DecodeKey(bytes, length, true, consumed, charset);
      while (key == NeedMoreBytes) {
        bool more = length < sizeof bytes && Fill(&loneEscWait);
        key = DecodeKey(bytes, length, more, consumed, charset);
      }
      std::memmove(bytes, bytes + consumed, length - consumed);
      length -= consumed;
      // While the screen cannot be shown, no key acts: nothing would show what it did, but q and
      // Esc leave, as the note says. The size is that of the last redraw, which Fill brings up to
      // date before it waits.
      if (key >= 0 && Presenter.TooSmall()) {
        if (key == 'q' || key == 'Q' || key == 27) LeaveTooSmall();
        continue;
      }
      if (key >= 0) return key;
    }
  }

  int NextKeyOr(int fd) override {
    while (length == 0) {
      bool ready = false;
      if (!Fill(nullptr, fd, &ready)) return ready ? ReadyToRead : EndOfInput;
    }
    return NextKey();
  }
};

TerminalKeyboard Keys;

void OnResize(int) {
  Resized = 1;
}

// Waits for the child to end, through any signals that come meanwhile.
void WaitForChild(pid_t child) {
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Ends the user's shell and what runs in the foreground under it: a hang-up, as when the
// terminal goes away, then, if it lingers, a kill.
void EndShell(pid_t shell) {
  pid_t foreground = tcgetpgrp(TerminalFd);
  if (foreground > 0 && foreground != getpgrp()) kill(-foreground, SIGHUP);
  kill(shell, SIGHUP);
  kill(shell, SIGCONT);
  timespec pause{0, 10000000};  // 10 ms
  for (int i = 0; i < 100; ++i) {
    if (waitpid(shell, nullptr, WNOHANG) != 0) return;
    nanosleep(&pause, nullptr);
  }
  kill(shell, SIGKILL);
  WaitForChild(shell);
}

// The terminal's modes and screen given back from a signal handler. It may belong to another
// process group (the shell's): changing its modes from here must not stop the program.
void GiveBackInHandler() {
  SetSignalHandler(SIGTTOU, SIG_IGN);
  pid_t shell = ShellChild;
  if (shell > 0) EndShell(shell);
  if (HaveSavedModes) tcsetattr(TerminalFd, TCSANOW, &SavedModes);
  // Outside the shell the program's screen is up; while the shell ran it was already left.
  WriteAll(STDOUT_FILENO, RestoreBytes, shell > 0 ? ResetLength : RestoreLength);
}

void OnEndSignal(int signal) {
  GiveBackInHandler();
  _exit(128 + signal);
}

// The terminal's string for a capability, or nullptr when it has none (tigetstr gives -1 for a
// name that is no string capability).
const char* StringCapability(const char* name) {
  char* text = tigetstr(const_cast<char*>(name));
  return reinterpret_cast<intptr_t>(text) == -1 ? nullptr : text;
}

// The restore is written by a signal handler, past the library's output routine: its delays are
// left out here.
void AddRestore(const char* capability) {
  const char* found = StringCapability(capability);
  if (found == nullptr) return;
  std::string text = WithoutPadding(found);
  if (RestoreLength + text.size() < sizeof RestoreBytes) {
    std::copy_n(text.data(), text.size(), RestoreBytes + RestoreLength);
    RestoreLength += text.size();
  }
}

// Writes the screen's rows above the cursor to the normal terminal, from its top, so that the
// cursor stands where the screen's cursor stood.
void PrintScreenRows() {
  std::string text = "\x1b[H\x1b[2J";
  for (int row = 0; row < Screen.cursorRow; ++row) {
    std::string line;
    for (int column = 0; column < ScreenColumns; ++column) {
      uint8_t character = Screen.cells[row * ScreenColumns + column].character;
      if (LocaleIsUtf8()) {
        AppendUtf8(line, CodePage437(character));
      } else {
        line += NarrowGlyphOf(character).byte;
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\r\n";
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void LeaveScreen() {
  if (Terminal == nullptr) return;
  // The last screen reaches the terminal: where there is no alternate screen, what the program
  // drew last (the main loop's clear) is what stays.
  if (!KeepScreen) Presenter.Present(Screen);
  endwin();
  if (KeepScreen) PrintScreenRows();
  if (HaveSavedModes) tcsetattr(TerminalFd, TCSADRAIN, &SavedModes);
}

void GiveBack() {
  LeaveScreen();
  delscreen(Terminal);  // set up once newterm worked, and run once
  Terminal = nullptr;
  SetScreenPresenter(nullptr);
  SetKeyboardBackend(nullptr);
}

void StartCurses() {
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  // Ctrl-Backslash is a key like any other, and Ctrl-S and Ctrl-Q do not stop and start the output:
  // no key may freeze the screen or kill the program with the terminal left taken over. Ctrl-C
  // still ends it and Ctrl-Z suspends it.
  termios modes{};
  if (tcgetattr(TerminalFd, &modes) == 0) {
    modes.c_cc[VQUIT] = _POSIX_VDISABLE;
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    tcsetattr(TerminalFd, TCSANOW, &modes);
    def_prog_mode();
  }
  Presenter.valid = false;
  Presenter.cursorVisibility = -1;
}

// Whether the terminal type (TERM) is known and can place the cursor.
bool CanAddressCursor() {
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) return true;  // newterm says why
  bool can = StringCapability("cup") != nullptr;
  del_curterm(cur_term);
  return can;
}

// After the shell: its process group may still own the terminal (a shell that did not hand it
// back); take it, so that the program's own mode changes do not stop it.
void TakeTerminalBack() {
  if (tcgetpgrp(TerminalFd) == getpgrp()) return;
  struct sigaction old {};
  SetSignalHandler(SIGTTOU, SIG_IGN, &old);
  tcsetpgrp(TerminalFd, getpgrp());
  sigaction(SIGTTOU, &old, nullptr);
}

}  // namespace

bool StdoutIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

bool TakeOverTerminal(std::string& error) {
  if (isatty(STDOUT_FILENO) != 1) {
    error = "the menu program needs a terminal on standard output";
    return false;
  }
  TerminalFd = isatty(STDIN_FILENO) == 1 ? STDIN_FILENO : STDOUT_FILENO;
  std::setlocale(LC_ALL, "");
  Keys.charset = SetupLocaleGlyphs() ? KeyCharset::Utf8 : KeyCharset::EightBit;
  HaveSavedModes = tcgetattr(TerminalFd, &SavedModes) == 0;
  CatchEndingSignals(OnEndSignal);
  SetSignalHandler(SIGWINCH, OnResize);
  const char* term = std::getenv("TERM");
  std::string type = term != nullptr ? term : "";
  if (!CanAddressCursor()) {
    error = "the terminal type '" + type +
            "' cannot move the cursor; the menu program needs one that can";
    return false;
  }
  Terminal = newterm(nullptr, stdout, stdin);
  if (Terminal == nullptr) {
    error = "cannot use the terminal type '" + type + "'";
    return false;
  }
  set_term(Terminal);
  StartCurses();
  Presenter.Setup();
  RestoreLength = 0;
  std::copy_n("\x1b[0m", 4, RestoreBytes);
  RestoreLength = 4;
  AddRestore("cnorm");
  ResetLength = RestoreLength;
  AddRestore("rmcup");
  SetScreenPresenter(&Presenter);
  // KAVLO_ESC_WAIT: milliseconds for the rest of an escape sequence, 0 for a lone Esc at once.
  if (std::optional<uint64_t> ms = MillisecondSetting("KAVLO_ESC_WAIT")) {
    Keys.loneEscWait = {static_cast<time_t>(*ms / 1000), static_cast<long>(*ms % 1000 * 1000000)};
  }
  SetKeyboardBackend(&Keys);
  SetTerminalRestore(GiveBack);
  SetSignalSafeRestore(GiveBackInHandler);
  return true;
}

void KeepScreenOnTerminal() {
  KeepScreen = true;
}

void RunUserShell() {
  if (Terminal == nullptr) return;
  endwin();  // gives the shell the user's own settings, as they were when the program began
  PrintScreenRows();
  const char* shell = std::getenv("SHELL");
  if (shell == nullptr || shell[0] == '\0') shell = "/bin/sh";
  struct sigaction oldInt {
  }, oldQuit{};
  SetSignalHandler(SIGINT, SIG_IGN, &oldInt);
  SetSignalHandler(SIGQUIT, SIG_IGN, &oldQuit);
  pid_t child = fork();
  ShellChild = child;
  if (child == 0) {
    for (int ending : EndingSignals) SetSignalHandler(ending, SIG_DFL);
    SetSignalHandler(SIGWINCH, SIG_DFL);
    execl(shell, shell, static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child > 0) WaitForChild(child);
  ShellChild = 0;
  TakeTerminalBack();
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  tcflush(TerminalFd, TCIFLUSH);
  Keys.length = 0;
  reset_prog_mode();
  StartCurses();
  Resized = 1;  // the size may have changed meanwhile: redraw everything
  clear();
  refresh();
}

}  // namespace kavlo
