// The real kavlo binary in a pseudo-terminal, its output read back by libvterm: a test scripts
// keys and asserts on rows and cells (character, DOS colours, blink).
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace kavlo::test {

struct TerminalCell {
  char32_t character = U' ';
  int foreground = 7;  // DOS colour numbers 0..15
  int background = 0;
  bool blink = false;
  bool reverse = false;
  bool bold = false;
};

class PtySession {
 public:
  // With pipedInput, standard input is a pipe that holds those bytes and then ends, or with
  // inputStaysOpen stays open while the session lasts; the terminal is standard output alone.
  // With a prefix, that program runs kavlo (a shell, say), and is the session's process. A lone
  // Esc is taken at once (KAVLO_ESC_WAIT=0) unless env sets KAVLO_ESC_WAIT or removes it.
  PtySession(const std::vector<std::string>& args, const std::vector<std::string>& env,
             int rows = 25, int columns = 80, const std::string* pipedInput = nullptr,
             bool inputStaysOpen = false, const std::vector<std::string>& prefix = {});
  ~PtySession();

  // Whether the terminal reads the program's bytes as UTF-8 (from the start, as it does), or one
  // byte a character, for a locale that is not UTF-8.
  void SetUtf8(bool utf8);
  void Send(const std::string& bytes);
  // Reads what the program sends for up to timeout ms or until it stops for quiet ms.
  void Pump(int timeoutMs, int quietMs = 0);
  // Reads what the program has sent, waiting up to timeout ms for the first of it; whether
  // anything came. Returns at once when the program's output has ended.
  bool Receive(int timeoutMs);
  // Receives until done() holds, or the timeout passes; whether it holds. done() is asked again
  // as soon as bytes come, and at least every 20 ms for what the screen does not show.
  bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000);
  // Pumps until row (1-based) holds text, or the timeout passes.
  bool WaitForText(int row, const std::string& text, int timeoutMs = 5000);
  // Pumps until row (1-based) no longer holds text: the program has acted on what removes it.
  bool WaitForTextGone(int row, const std::string& text, int timeoutMs = 5000);
  // Pumps until the cursor stands at column and row (1-based): the program places it after the
  // text it draws, often in a write of its own.
  bool WaitForCursor(int column, int row, int timeoutMs = 5000);
  // Pumps until some row holds text, or the timeout passes.
  bool WaitForTextOnAnyRow(const std::string& text, int timeoutMs = 10000);
  // Pumps until the screen has not changed for quiet ms: for benchmarks, which start measuring
  // on a quiet line. Tests wait for the screen they expect instead.
  void Settle(int quietMs = 150, int timeoutMs = 5000);
  // Waits for the program to end and for the end of its output (every holder of the terminal
  // has closed it), so the screen holds all it wrote; its exit code, or 128 + signal.
  int WaitForExit(int timeoutMs = 5000);
  void Signal(int signal);
  // The session's process: kavlo, or the program of the prefix.
  pid_t Process() const { return child_; }
  void Resize(int rows, int columns);
  // The terminal's cursor, 1-based column and row.
  std::pair<int, int> Cursor() const;

  std::string Row(int row) const;  // UTF-8, trailing blanks kept
  TerminalCell Cell(int column, int row) const;
  // The terminal modes of the pty, as the program left them.
  termios Modes() const;
  const termios& ModesBefore() const { return modesBefore_; }
  long long BytesReceived() const { return static_cast<long long>(received_.size()); }
  // How many bytes the program has read so far, from the terminal and from anything else (its
  // rchar in /proc), or -1 once it has gone: while it waits for keys alone, the growth after a
  // Send tells that it has taken the keys, also those that change nothing on the screen.
  long long ProgramBytesRead() const;
  // Every byte the program has sent to the terminal: for text drawn and erased between two
  // looks at the screen.
  const std::string& Received() const { return received_; }
  // How often the program has switched to the alternate screen: once when it takes the
  // terminal, and again each time it takes it back after a shell.
  int AlternateScreenEntries() const { return state_.alternateScreenEntries; }
  bool OnAlternateScreen() const { return state_.alternateScreen; }
  bool CursorVisible() const { return state_.cursorVisible; }
  // A blinking cursor is the terminal's very visible one, which stands for the block cursor.
  bool CursorBlinks() const { return state_.cursorBlinks; }
  // Whether text written now would blink (the attributes the program left set).
  bool PenBlinks() const;
  int Bells() const { return state_.bells; }

  // What the terminal reports beside its cells.
  struct State {
    int bells = 0;
    bool alternateScreen = false;
    int alternateScreenEntries = 0;
    bool cursorVisible = true;
    bool cursorBlinks = false;
  };

 private:
  int master_ = -1;
  bool outputEnded_ = false;  // the terminal's last holder closed it
  int inputWriter_ = -1;
  pid_t child_ = -1;
  int exitCode_ = -1;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  termios modesBefore_{};
  std::string received_;
  long long lastChange_ = 0;
  State state_;
  void Feed(const char* bytes, size_t length);
};

// The menu program's dialog box as the terminal shows it, screen columns 28..77 of rows 9..13:
// "" when it holds the double frame with title on its top line at column 46 in yellow on cyan,
// and the text rows hold first and second and blanks; else the first row that differs.
std::string DialogBoxMismatch(const PtySession& session, const std::u32string& title,
                              const std::u32string& first, const std::u32string& second);

}  // namespace kavlo::test
