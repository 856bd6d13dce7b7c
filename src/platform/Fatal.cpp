#include "platform/Fatal.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/Files.h"
#include "platform/Ports.h"

namespace kavlo {

static void (*TerminalRestore)() = nullptr;
static void (*ExitFlush)(bool) = nullptr;
static std::string ExitNotice;

void SetExitNotice(const std::string& notice) {
  ExitNotice = notice;
}

void SetTerminalRestore(void (*restore)()) {
  TerminalRestore = restore;
}
void SetExitFlush(void (*flush)(bool)) {
  ExitFlush = flush;
}

void RestoreTerminal() {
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

void EndProgram(int code) {
  if (ExitFlush != nullptr) ExitFlush(false);
  RestoreTerminal();
  std::fflush(stdout);
  if (!ExitNotice.empty()) std::fprintf(stderr, "%s\n", ExitNotice.c_str());
  ReleasePorts();
  std::exit(code);
}

}  // namespace kavlo
