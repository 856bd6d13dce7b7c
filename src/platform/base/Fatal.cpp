#include "platform/base/Fatal.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/base/IoCodes.h"
#include "platform/base/WriteAll.h"

namespace kavlo {

static void (*TerminalRestore)() = nullptr;
static void (*ExitFlush)(bool) = nullptr;
static std::string ExitNotice;
static void (*SignalSafeRestore)() = nullptr;
static void (*SignalSafeFlush)() = nullptr;
static void (*PortRelease)() = nullptr;

void SetPortRelease(void (*release)()) {
  PortRelease = release;
}

static void ReleasePorts() {
  if (PortRelease != nullptr) PortRelease();
}

void SetExitNotice(const std::string& notice) {
  ExitNotice = notice;
}

void SetTerminalRestore(void (*restore)()) {
  TerminalRestore = restore;
}
void SetExitFlush(void (*flush)(bool)) {
  ExitFlush = flush;
}

void SetSignalSafeRestore(void (*restore)()) {
  SignalSafeRestore = restore;
}
void SetSignalSafeFlush(void (*flush)()) {
  SignalSafeFlush = flush;
}

void RestoreTerminal() {
  SignalSafeRestore = nullptr;
  // Taken before it runs, so a fault while restoring does not restore again.
  if (auto restore = std::exchange(TerminalRestore, nullptr)) restore();
}

// What the console had written still comes out, as it stood, before the report.
static void FlushWritten() {
  if (ExitFlush != nullptr) ExitFlush(true);
  std::fflush(stdout);
}

void FatalIoError(uint16_t code) {
  RestoreTerminal();
  FlushWritten();
  std::fprintf(stderr, "kavlo: I/O error %u (%s)\n", code, IoCodeMeaning(code));
  ReleasePorts();
  std::_Exit(code);
}

void FatalFailure(const std::string& message) {
  RestoreTerminal();
  FlushWritten();
  std::fprintf(stderr, "kavlo: %s\n", message.c_str());
  ReleasePorts();
  std::_Exit(1);
}

void PortFailure(const std::string& message) {
  FatalFailure(message);
}

void FatalFailureInHandler(const char* const* parts, size_t count) {
  if (SignalSafeFlush != nullptr) SignalSafeFlush();
  if (SignalSafeRestore != nullptr) SignalSafeRestore();
  WriteAll(STDERR_FILENO, "kavlo: ", 7);
  for (size_t i = 0; i < count; ++i) WriteAll(STDERR_FILENO, parts[i], std::strlen(parts[i]));
  WriteAll(STDERR_FILENO, "\n", 1);
  ReleasePorts();  // as the ending signals' handler gives them back
  _exit(1);
}

void EndBySignalInHandler(int signal, const char* const* parts, size_t count) {
  if (SignalSafeFlush != nullptr) SignalSafeFlush();
  if (SignalSafeRestore != nullptr) SignalSafeRestore();
  for (size_t i = 0; i < count; ++i) WriteAll(STDERR_FILENO, parts[i], std::strlen(parts[i]));
  WriteAll(STDERR_FILENO, "\n", 1);
  ReleasePorts();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, signal);
  sigprocmask(SIG_UNBLOCK, &mask, nullptr);  // the handler's own block is lifted: raise ends it
  raise(signal);
  _exit(128 + signal);
}

void EndProgram(int code) {
  if (ExitFlush != nullptr) ExitFlush(false);
  RestoreTerminal();
  std::fflush(stdout);
  if (!ExitNotice.empty()) std::fprintf(stderr, "%s\n", ExitNotice.c_str());
  ReleasePorts();
  std::exit(code);
}

}  // namespace kavlo
