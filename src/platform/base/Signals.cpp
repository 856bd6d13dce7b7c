#include "platform/base/Signals.h"

namespace kavlo {

void SetSignalHandler(int signal, void (*handler)(int), struct sigaction* old) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, old);
}

void CatchEndingSignals(void (*handler)(int)) {
  for (int signal : EndingSignals) SetSignalHandler(signal, handler);
}

void CatchEndingSignalsFirst(void (*handler)(int), EarlierEndingActions& earlier) {
  if (earlier.caught) return;
  earlier.caught = true;
  for (size_t i = 0; i < EndingSignals.size(); ++i) {
    sigaction(EndingSignals[i], nullptr, &earlier.actions[i]);
    if (earlier.actions[i].sa_handler != SIG_IGN) SetSignalHandler(EndingSignals[i], handler);
  }
}

void PassOnEndingSignal(int signal, const EarlierEndingActions& earlier) {
  for (size_t i = 0; i < EndingSignals.size(); ++i) {
    if (EndingSignals[i] != signal) continue;
    if (earlier.actions[i].sa_handler != SIG_DFL) {
      earlier.actions[i].sa_handler(signal);
      return;
    }
    sigaction(signal, &earlier.actions[i], nullptr);
    raise(signal);
  }
}

sigset_t HoldEndingSignals() {
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int signal : EndingSignals) sigaddset(&ending, signal);
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  return before;
}

void ReleaseEndingSignals(const sigset_t& before) {
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace kavlo
