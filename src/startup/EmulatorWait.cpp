#include "startup/EmulatorWait.h"

#include <cstdio>
#include <string>

#include "link/EmulatorTurn.h"
#include "platform/base/Fatal.h"
#include "platform/dos/Console.h"
#include "platform/files/FileWatch.h"

namespace kavlo {

namespace {

void NoteWait(const std::string& holder) {
  EndLiveLineForNote();
  std::string who = holder.empty() ? "another program holds it" : holder;
  std::fprintf(stderr, "kavlo: waiting for the emulator: %s; Ctrl-C gives up\n", who.c_str());
  std::fflush(stderr);
}

// Ctrl-C ends a plain command at once; under a watch it is caught, and gives the wait up.
bool Interrupted() {
  return WatchInterrupted();
}

void EndOnRefusal(const PortRefusal& refusal) {
  PortFailure(RefusalMessage(refusal));
}

}  // namespace

// Each try sleeps in the lock (the wait's default) until it is had or a signal comes.
void SetupCommandLineWait(bool quiet) {
  TurnWait wait;
  wait.note = quiet ? nullptr : NoteWait;
  wait.giveUp = Interrupted;
  wait.refused = EndOnRefusal;
  SetTurnWait(wait);
}

}  // namespace kavlo
