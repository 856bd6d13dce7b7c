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
// prefix: a program that runs kavlo as another user (setpriv): kavlo then runs from its copy
// that every user reaches (KavloForAnyUser), as the build may be in a folder only root enters.
Outcome RunKavlo(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::string& workDir = "", bool measurePeak = false,
                 const std::vector<std::string>& prefix = {});

// Starts kavlo with stdin, stdout and stderr on /dev/null, as a script might, or stdin on input
// and stdout and stderr on output when those are given; its process id. A kavlo not waited for
// by the end of the test that started it is killed then.
pid_t StartKavlo(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::string& workDir = "", int input = -1, int output = -1);
// Waits for a started kavlo to end; its exit code, or 128 + the signal that ended it.
int WaitForKavlo(pid_t child);

const char* KavloBinary();
// The path of a copy of file in a folder of the test process's that every user may enter, for
// a test that runs kavlo as another user: a build in a folder only its owner may enter (root's
// home folder) is out of that user's reach. The copy keeps the file's mode, and is made once.
std::string ReachableCopy(const std::string& file);
// kavlo as any user reaches it: its reachable copy, with the leak checker's suppressions file
// (which LSAN_OPTIONS names for the programs the tests start) copied beside it and named there.
std::string KavloForAnyUser();

// fork() for a child that runs kavlo (or what runs it): the child is killed as soon as the test
// process ends, however it ends (a failed assertion, a time-out's kill), so that no kavlo a test
// started outlives it.
pid_t ForkDyingWithTest();

// Waits until process pid (a child of the test, or its child) is blocked in one of the system
// calls numbered calls (SYS_read, SYS_poll, ...): it waits there for what the test does next.
// False when the process ends first or 10 s pass.
bool WaitUntilBlockedIn(pid_t pid, std::initializer_list<long> calls);

// In a forked child: runs kavlo (binary, when given, else the build's) with args, after prefix
// (a program that runs it) if any, from workDir if given; never returns.
[[noreturn]] void ExecKavlo(const std::vector<std::string>& prefix,
                            const std::vector<std::string>& args, std::vector<std::string>& envText,
                            const std::string& workDir, const char* binary = nullptr);
// A wait status as a shell gives it: the exit code, or 128 + the signal that ended the program.
int ExitCode(int status);

// The test's own environment in a UTF-8 locale (LANG=C.UTF-8, no LC_ALL or LC_CTYPE), with env
// applied: NAME=VALUE adds or replaces, NAME removes.
std::vector<std::string> BuildEnvironment(const std::vector<std::string>& env);

}  // namespace kavlo::test
