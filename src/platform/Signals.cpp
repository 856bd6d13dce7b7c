#include "platform/Signals.h"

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

}  // namespace kavlo
