// Signal handling the terminal, the line face and the real ports share.
#pragma once

#include <signal.h>

#include <array>

namespace kavlo {

// The signals that end the program; whatever holds the terminal or a port gives it back first.
inline constexpr std::array EndingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// handler (or SIG_IGN, SIG_DFL) for signal, with no flags and nothing blocked; the action there
// was goes to old when it is given. Safe in a signal handler.
void SetSignalHandler(int signal, void (*handler)(int), struct sigaction* old = nullptr);

void CatchEndingSignals(void (*handler)(int));

// What the ending signals did before a handler was put in front of them, once it was.
struct EarlierEndingActions {
  std::array<struct sigaction, EndingSignals.size()> actions{};
  bool caught = false;
};

// Puts handler in front of what each ending signal does now, which goes to earlier; an ignored
// signal stays ignored. Once in a run: for something shown now and then that a signal must
// take away, and that stays in front while the program lasts; a call after the first with the
// same earlier leaves things as they are.
void CatchEndingSignalsFirst(void (*handler)(int), EarlierEndingActions& earlier);
// From that handler: hands the signal on to what was there before, a handler or the default
// action that ends the program. Safe in a signal handler.
void PassOnEndingSignal(int signal, const EarlierEndingActions& earlier);

// Holds the ending signals back, so that their handlers find a write and the note of what it
// wrote both done or both not yet; the mask before, for ReleaseEndingSignals.
sigset_t HoldEndingSignals();
// Gives that mask back: a signal that came meanwhile acts now.
void ReleaseEndingSignals(const sigset_t& before);

}  // namespace kavlo
