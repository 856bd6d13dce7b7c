// The user's terminal as the screen face: takes it over (ncursesw shows the text screen, the key
// decoder reads stdin) and always gives it back as it was: at the end, on a fatal error, on
// SIGINT, SIGTERM and SIGHUP, and when the keyboard's input ends.
#pragma once

#include <string>

namespace kavlo {

bool StdoutIsTerminal();

// Takes the terminal over; false with a message when there is no usable terminal.
bool TakeOverTerminal(std::string& error);
// At give-back, leave the screen's rows on the terminal with the cursor below them.
void KeepScreenOnTerminal();

// Runs the user's shell ($SHELL, else /bin/sh) on the real terminal and takes the terminal over
// again when it exits. The outcome of the run is not examined.
void RunUserShell();

}  // namespace kavlo
