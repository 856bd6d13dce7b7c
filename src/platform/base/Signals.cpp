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
  for (size_t i = 0; i < EndingSignals.size(); ++i) {
    sigaction(EndingSignals[i], nullptr, &earlier[i]);
    if (earlier[i].sa_handler != SIG_IGN) SetSignalHandler(EndingSignals[i], handler);
  }
}

void PassOnEndingSignal(int signal, const EarlierEndingActions& earlier) {
  for (size_t i = 0; i < EndingSignals.size(); ++i) {
    if (EndingSignals[i] != signal) continue;
    if (earlier[i].sa_handler != SIG_DFL) {
      earlier[i].sa_handler(signal);
      return;
    }
    sigaction(signal, &earlier[i], nullptr);
    raise(signal);
  }
}

}  // namespace kavlo
