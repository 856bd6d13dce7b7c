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

}  // namespace kavlo
