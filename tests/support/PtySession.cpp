#include "PtySession.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "RunKavlo.h"
#include "platform/base/WriteAll.h"
#include "platform/terminal/Video.h"

namespace kavlo::test {

static long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

static void AnswerTerminal(const char* bytes, size_t length, void* user) {
  WriteAll(*static_cast<int*>(user), bytes, length);
}

static int CountBell(void* user) {
  ++static_cast<PtySession::State*>(user)->bells;
  return 1;
}

static int NoteTerminalProperty(VTermProp property, VTermValue* value, void* user) {
  auto* state = static_cast<PtySession::State*>(user);
  if (property == VTERM_PROP_ALTSCREEN) {
    state->alternateScreen = value->boolean != 0;
    if (state->alternateScreen) ++state->alternateScreenEntries;
  }
  if (property == VTERM_PROP_CURSORVISIBLE) state->cursorVisible = value->boolean != 0;
  if (property == VTERM_PROP_CURSORBLINK) state->cursorBlinks = value->boolean != 0;
  return 1;
}

static const VTermScreenCallbacks ScreenCallbacks = [] {
  VTermScreenCallbacks callbacks{};
  callbacks.settermprop = NoteTerminalProperty;
  callbacks.bell = CountBell;
  return callbacks;
}();

PtySession::PtySession(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       int rows, int columns, const std::string* pipedInput, bool inputStaysOpen,
                       const std::vector<std::string>& prefix) {
  int input[2] = {-1, -1};
  if (pipedInput != nullptr && pipe2(input, O_CLOEXEC) == 0) {
    WriteAll(input[1], pipedInput->data(), pipedInput->size());
    if (inputStaysOpen) {
      inputWriter_ = input[1];
    } else {
      close(input[1]);
    }
  }
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  int slave = -1;
  openpty(&master_, &slave, nullptr, nullptr, &size);
  tcgetattr(slave, &modesBefore_);
  // A lone Esc is the key at once: the bytes of a key come in one write of the test's.
  std::vector<std::string> settings = {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL",
                                       "KAVLO_ESC_WAIT=0"};
  settings.insert(settings.end(), env.begin(), env.end());
  std::vector<std::string> envText = BuildEnvironment(settings);
  child_ = ForkDyingWithTest();
  if (child_ == 0) {
    setsid();  // a session of its own, whose process group ends with the session object
    ioctl(slave, TIOCSCTTY, 0);
    dup2(input[0] >= 0 ? input[0] : slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(master_);
    if (slave > 2) close(slave);
    // Ctrl-C and Ctrl-\ as a shell on the terminal gives them, also when the tests themselves run
    // in the background of a script, which starts them with both ignored.
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    ExecKavlo(prefix, args, envText, "");
  }
  // Only the program holds the terminal now: once it (and whatever it started) has closed it,
  // reads give EIO after the last byte, which marks the end of its output.
  close(slave);
  if (input[0] >= 0) close(input[0]);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, AnswerTerminal, &master_);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &ScreenCallbacks, &state_);
  vterm_screen_reset(screen_, 1);
  lastChange_ = NowMs();
}

PtySession::~PtySession() {
  // The program, and whatever it started in its group (a prefix's kavlo, a shell's programs),
  // while its process id is still its own: it has not been waited for.
  if (child_ > 0 && exitCode_ < 0) {
    kill(-child_, SIGKILL);
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  if (vt_ != nullptr) vterm_free(vt_);
  if (inputWriter_ >= 0) close(inputWriter_);
  close(master_);
}

void PtySession::Feed(const char* bytes, size_t length) {
  vterm_input_write(vt_, bytes, length);
  received_.append(bytes, length);
  lastChange_ = NowMs();
}

void PtySession::SetUtf8(bool utf8) {
  vterm_set_utf8(vt_, utf8 ? 1 : 0);
}

void PtySession::Send(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) sent += static_cast<size_t>(n);
    if (n < 0 && errno != EAGAIN && errno != EINTR) return;  // the program has gone
    if (n < 0) Receive(5);  // the program reads on once what it wrote is taken
  }
}

void PtySession::Pump(int timeoutMs, int quietMs) {
  long long end = NowMs() + timeoutMs;
  while (true) {
    long long now = NowMs();
    if (now >= end) return;
    if (quietMs > 0 && now - lastChange_ >= quietMs) return;
    int wait = static_cast<int>(end - now);
    if (quietMs > 0 && wait > quietMs) wait = quietMs;
    Receive(wait);
    if (outputEnded_) return;
  }
}

bool PtySession::Receive(int timeoutMs) {
  if (outputEnded_) return false;
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, timeoutMs) <= 0) return false;
  bool came = false;
  char buffer[65536];
  while (true) {
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      Feed(buffer, static_cast<size_t>(n));
      came = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN) outputEnded_ = true;  // EIO: every holder closed it
    return came;
  }
}

bool PtySession::WaitFor(const std::function<bool()>& done, int timeoutMs) {
  long long end = NowMs() + timeoutMs;
  while (!done()) {
    long long left = end - NowMs();
    // With the output ended the screen stays as it is.
    if (left <= 0 || outputEnded_) return done();
    Receive(static_cast<int>(left < 20 ? left : 20));
  }
  return true;
}

bool PtySession::WaitForText(int row, const std::string& text, int timeoutMs) {
  return WaitFor([&] { return Row(row).find(text) != std::string::npos; }, timeoutMs);
}

bool PtySession::WaitForTextGone(int row, const std::string& text, int timeoutMs) {
  return WaitFor([&] { return Row(row).find(text) == std::string::npos; }, timeoutMs);
}

bool PtySession::WaitForCursor(int column, int row, int timeoutMs) {
  return WaitFor([&] { return Cursor() == std::make_pair(column, row); }, timeoutMs);
}

bool PtySession::WaitForTextOnAnyRow(const std::string& text, int timeoutMs) {
  return WaitFor(
      [&] {
        for (int row = 1; row <= 25; ++row) {
          if (Row(row).find(text) != std::string::npos) return true;
        }
        return false;
      },
      timeoutMs);
}

void PtySession::Settle(int quietMs, int timeoutMs) {
  lastChange_ = NowMs();
  Pump(timeoutMs, quietMs);
}

int PtySession::WaitForExit(int timeoutMs) {
  long long end = NowMs() + timeoutMs;
  while ((exitCode_ < 0 || !outputEnded_) && NowMs() < end) {
    int status = 0;
    if (exitCode_ < 0 && waitpid(child_, &status, WNOHANG) == child_) exitCode_ = ExitCode(status);
    Receive(20);
  }
  return exitCode_;
}

void PtySession::Signal(int signal) {
  kill(child_, signal);
}

void PtySession::Resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  vterm_set_size(vt_, rows, columns);
  ioctl(master_, TIOCSWINSZ, &size);  // the kernel signals the program
}

long long PtySession::ProgramBytesRead() const {
  std::ifstream io("/proc/" + std::to_string(child_) + "/io");
  std::string name;
  long long count = -1;
  while (io >> name >> count) {
    if (name == "rchar:") return count;
  }
  return -1;
}

std::pair<int, int> PtySession::Cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
  return {position.col + 1, position.row + 1};
}

bool PtySession::PenBlinks() const {
  VTermValue value{};
  vterm_state_get_penattr(vterm_obtain_state(vt_), VTERM_ATTR_BLINK, &value);
  return value.boolean != 0;
}

std::string PtySession::Row(int row) const {
  int rows = 0, columns = 0;
  vterm_get_size(vt_, &rows, &columns);
  std::string text;
  for (int x = 0; x < columns; ++x) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, x}, &cell);
    AppendUtf8(text, cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]));
  }
  return text;
}

// Terminal colour index back to the DOS colour number.
static int DosColour(const VTermColor& colour, int fallback) {
  static constexpr int Dos[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return fallback;
  int index = colour.indexed.idx;
  return index < 16 ? Dos[index & 7] + (index & 8) : fallback;
}

TerminalCell PtySession::Cell(int column, int row) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  TerminalCell out;
  out.character = cell.chars[0] == 0 ? U' ' : cell.chars[0];
  out.foreground = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? 7 : DosColour(cell.fg, -1);
  out.background = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? 0 : DosColour(cell.bg, -1);
  out.blink = cell.attrs.blink != 0;
  out.reverse = cell.attrs.reverse != 0;
  out.bold = cell.attrs.bold != 0;
  return out;
}

termios PtySession::Modes() const {
  termios modes{};
  tcgetattr(master_, &modes);  // the master gives the modes of its terminal
  return modes;
}

std::string DialogBoxMismatch(const PtySession& session, const std::u32string& title,
                              const std::u32string& first, const std::u32string& second) {
  constexpr int Left = 28, Right = 77, Top = 9, TitleColumn = 46;
  constexpr size_t Inside = Right - Left - 1;
  auto line = [](char32_t left, char32_t fill, char32_t right, const std::u32string& text) {
    return left + text + std::u32string(Inside - text.size(), fill) + right;
  };
  const std::u32string rows[5] = {
      line(U'╔', U'═', U'╗', std::u32string(TitleColumn - Left - 1, U'═') + title),
      line(U'║', U' ', U'║', first), line(U'║', U' ', U'║', second), line(U'║', U' ', U'║', U""),
      line(U'╚', U'═', U'╝', U"")};
  for (int row = Top; row < Top + 5; ++row) {
    std::u32string cells;
    for (int x = Left; x <= Right; ++x) cells += session.Cell(x, row).character;
    if (cells != rows[row - Top]) return "row " + std::to_string(row) + ": " + session.Row(row);
  }
  for (int x = TitleColumn; x < TitleColumn + static_cast<int>(title.size()); ++x) {
    TerminalCell cell = session.Cell(x, Top);
    if (cell.foreground != 14 || cell.background != 3) {
      return "the title's colours at column " + std::to_string(x);
    }
  }
  return "";
}

}  // namespace kavlo::test
