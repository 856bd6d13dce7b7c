// Runs the real kavlo binary with arguments and environment, stdin from /dev/null, and gives
// back its stdout, stderr and exit code.
#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace kavlo::test {

struct Outcome {
  std::string out;
  std::string err;
  int code = -1;
  long peakKilobytes = 0;  // kavlo's peak resident memory, when asked for
};

// env entries NAME=VALUE are added to (or replace those of) the test's own environment; an
// entry NAME alone removes NAME.
// With measurePeak, kavlo runs under /usr/bin/time: a child forked from this big test process
// would carry the test's own memory in its peak.
Outcome RunKavlo(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::string& workDir = "", bool measurePeak = false);

// Starts kavlo with stdin, stdout and stderr on /dev/null, as a script might, or stdin on input
// when that is given; its process id.
pid_t StartKavlo(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::string& workDir = "", int input = -1);
// Waits for a started kavlo to end; its exit code, or 128 + the signal that ended it.
int WaitForKavlo(pid_t child);

const char* KavloBinary();

// Waits until process pid (a child of the test, or its child) is blocked in one of the system
// calls numbered calls (SYS_read, SYS_poll, ...): it waits there for what the test does next.
// False when the process ends first or 10 s pass.
bool WaitUntilBlockedIn(pid_t pid, std::initializer_list<long> calls);

// In a forked child: runs kavlo with args, after prefix (a program that runs it) if any, from
// workDir if given; never returns.
[[noreturn]] void ExecKavlo(const std::vector<std::string>& prefix,
                            const std::vector<std::string>& args, std::vector<std::string>& envText,
                            const std::string& workDir);
// A wait status as a shell gives it: the exit code, or 128 + the signal that ended the program.
int ExitCode(int status);

// The test's own environment with env applied: NAME=VALUE adds or replaces, NAME removes.
std::vector<std::string> BuildEnvironment(const std::vector<std::string>& env);

}  // namespace kavlo::test
