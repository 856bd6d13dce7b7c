#include "platform/base/GivenUpWord.h"

#include <signal.h>
#include <unistd.h>

#include <iterator>

#include "platform/base/Fatal.h"
#include "platform/base/Signals.h"

namespace kavlo {

volatile sig_atomic_t GivenUpAddress = -1;

namespace {

struct {
  std::string before, after, early;
  bool withAddress = false;
} Word;
volatile sig_atomic_t WordSet = 0;
volatile sig_atomic_t StderrIsTerminal = 0;

EarlierEndingActions Earlier{};

void OnGivenUp(int signal) {
  if (signal != SIGINT || WordSet == 0) {
    PassOnEndingSignal(signal, Earlier);
    return;
  }
  // The console's text ends its line before the word; on a terminal the word goes over the "^C"
  // that the terminal itself may have put at the start of the line it leaves.
  const char* lead = StderrIsTerminal != 0 ? "\rkavlo: " : "kavlo: ";
  sig_atomic_t at = GivenUpAddress;
  if (!Word.withAddress) {
    const char* parts[] = {lead, Word.before.c_str()};
    EndBySignalInHandler(signal, parts, std::size(parts));
  }
  if (at < 0) {
    const char* parts[] = {lead, Word.early.c_str()};
    EndBySignalInHandler(signal, parts, std::size(parts));
  }
  char hex[12];
  hex[GivenUpHex(static_cast<uint32_t>(at), hex)] = '\0';
  const char* parts[] = {lead, Word.before.c_str(), hex, Word.after.c_str()};
  EndBySignalInHandler(signal, parts, std::size(parts));
}

// The word is read by the handler: it changes only while Ctrl-C waits.
void Set(const std::string& before, const std::string& after, const std::string& early,
         bool withAddress) {
  CatchEndingSignalsFirst(OnGivenUp, Earlier);
  sigset_t interrupt, old;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigprocmask(SIG_BLOCK, &interrupt, &old);
  Word.before = before;
  Word.after = after;
  Word.early = early;
  Word.withAddress = withAddress;
  StderrIsTerminal = isatty(STDERR_FILENO) == 1 ? 1 : 0;
  GivenUpAddress = -1;
  WordSet = 1;
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

void SetGivenUpWord(const std::string& before, const std::string& after, const std::string& early) {
  Set(before, after, early, true);
}

void SetGivenUpWord(const std::string& word) {
  Set(word, "", "", false);
}

void ClearGivenUpWord() {
  WordSet = 0;
}

size_t GivenUpHex(uint32_t address, char* out) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  size_t n = 0;
  out[n++] = '0';
  out[n++] = 'x';
  int shift = 28;
  while (shift > 0 && (address >> shift) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) out[n++] = Digits[(address >> shift) & 0xF];
  return n;
}

}  // namespace kavlo
