// The ways the program ends outside its faces: a fatal I/O error, a printer port that cannot be
// had, the end of keyboard input or a signal. Each gives the terminal back first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kavlo {

// Registers what gives the printer ports back at every end below; safe in a signal handler.
void SetPortRelease(void (*release)());

// Registers what gives the terminal back; called once before any of the ends below.
void SetTerminalRestore(void (*restore)());
void RestoreTerminal();

// Writes "kavlo: I/O error CODE (meaning)" to stderr and exits with the code.
[[noreturn]] void FatalIoError(uint16_t code);

// Writes "kavlo: MESSAGE" to stderr and exits with code 1: something the run needs cannot be had.
[[noreturn]] void FatalFailure(const std::string& message);
// The same, for a printer port or a simulated emulator's memory file.
[[noreturn]] void PortFailure(const std::string& message);

// What gives the terminal back and what writes out the console's text, from a signal handler;
// each registered by its owner, each safe in a signal handler. The terminal's is forgotten once
// RestoreTerminal has run.
void SetSignalSafeRestore(void (*restore)());
void SetSignalSafeFlush(void (*flush)());

// Ends the program from a signal handler that met a failure, with only what is safe there: the
// console's text and the terminal given back, "kavlo: " and the parts on stderr as one line,
// the real ports released, exit code 1.
[[noreturn]] void FatalFailureInHandler(const char* const* parts, size_t count);

// Ends the program from the handler of an ending signal as the signal's own action ends it (exit
// status 128 + signal), after the console's text and the terminal are given back, the parts are
// on stderr as one line, and the real ports are released.
[[noreturn]] void EndBySignalInHandler(int signal, const char* const* parts, size_t count);

// Flushes console output, gives the terminal back, releases ports and exits.
[[noreturn]] void EndProgram(int code);

// A line for stderr once the terminal is given back at the end.
void SetExitNotice(const std::string& notice);

// Runs at every end, before the terminal is given back (the console flushes its last line);
// beforeReport is true when a report on stderr follows.
void SetExitFlush(void (*flush)(bool beforeReport));

}  // namespace kavlo
