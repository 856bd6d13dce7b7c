#include "RunKavlo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

extern char** environ;

namespace kavlo::test {

const char* KavloBinary() {
  return KAVLO_BINARY;
}

namespace {

// A folder of the test process's under /tmp that every user may enter and read, removed when the
// process ends; made at the first copy.
struct ReachableFolder {
  std::filesystem::path dir;
  std::map<std::string, std::string> copies;  // file -> its copy
  ReachableFolder() {
    char pattern[] = "/tmp/kavlo-reach-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    chmod(pattern, 0755);
    dir = pattern;
  }
  ~ReachableFolder() {
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
};

ReachableFolder& Reachable() {
  static ReachableFolder folder;
  return folder;
}

}  // namespace

std::string ReachableCopy(const std::string& file) {
  ReachableFolder& folder = Reachable();
  if (auto known = folder.copies.find(file); known != folder.copies.end()) return known->second;
  std::filesystem::path copy = folder.dir / (std::to_string(folder.copies.size()) + "-" +
                                             std::filesystem::path(file).filename().string());
  std::error_code error;
  std::filesystem::copy_file(file, copy, error);
  struct stat info {};
  if (!error && stat(file.c_str(), &info) == 0) {
    // Readable by all, and runnable by all where its owner may run it.
    chmod(copy.c_str(), (info.st_mode & 07777) | 0444 | ((info.st_mode & 0100) != 0 ? 0111 : 0));
  }
  return folder.copies[file] = copy.string();
}

std::string KavloForAnyUser() {
  const char* options = std::getenv("LSAN_OPTIONS");
  std::string text = options != nullptr ? options : "";
  const std::string key = "suppressions=";
  size_t at = text.find(key);
  if (at != std::string::npos && (at == 0 || text[at - 1] == ':')) {
    size_t from = at + key.size();
    size_t end = text.find(':', from);
    std::string file = text.substr(from, end == std::string::npos ? end : end - from);
    std::string copy = ReachableCopy(file);
    if (copy != file) {
      text.replace(from, file.size(), copy);
      setenv("LSAN_OPTIONS", text.c_str(), 1);  // every program started from now on
    }
  }
  return ReachableCopy(KavloBinary());
}

pid_t ForkDyingWithTest() {
  pid_t test = getpid();
  pid_t child = fork();
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != test) _exit(125);  // the test ended before the setting was made
  }
  return child;
}

std::vector<std::string> BuildEnvironment(const std::vector<std::string>& env) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    size_t eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // kavlo's text follows the locale: a UTF-8 one, whatever the tests run in, unless env sets
  // another.
  vars["LANG"] = "C.UTF-8";
  vars.erase("LC_ALL");
  vars.erase("LC_CTYPE");
  for (const std::string& entry : env) {
    size_t eq = entry.find('=');
    if (eq == std::string::npos) {
      vars.erase(entry);
    } else {
      vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
  }
  std::vector<std::string> text;
  for (auto& [name, value] : vars) text.push_back(name + "=" + value);
  return text;
}

[[noreturn]] void ExecKavlo(const std::vector<std::string>& prefix,
                            const std::vector<std::string>& args, std::vector<std::string>& envText,
                            const std::string& workDir, const char* binary) {
  if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
  std::vector<char*> argv;
  for (const std::string& a : prefix) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(const_cast<char*>(binary != nullptr ? binary : KAVLO_BINARY));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

namespace {

// Whether process pid has ended (its entry in /proc gone, or a zombie not yet waited for).
bool Ended(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);          // fails, not throws, when the process is reaped as it is read
  size_t name = stat.rfind(") ");  // the state follows the program's name
  return name == std::string::npos || name + 2 >= stat.size() || stat[name + 2] == 'Z';
}

}  // namespace

// /proc/PID/syscall starts with the number of the call the process is blocked in, or says
// "running"; it is read again at once, since what it waits for comes within moments.
bool WaitUntilBlockedIn(pid_t pid, std::initializer_list<long> calls) {
  std::string path = "/proc/" + std::to_string(pid) + "/syscall";
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream in(path);
    long number = -1;
    if (in >> number && std::find(calls.begin(), calls.end(), number) != calls.end()) return true;
    if (Ended(pid)) return false;
    sched_yield();
  }
  return false;
}

int ExitCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Outcome RunKavlo(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::string& workDir, bool measurePeak,
                 const std::vector<std::string>& runner) {
  char peakFile[] = "/tmp/kavlo-peak-XXXXXX";
  int peakFd = measurePeak ? mkstemp(peakFile) : -1;
  // Before the environment is read: the copy may name a leak checker's suppressions anew.
  std::string binary = runner.empty() ? KavloBinary() : KavloForAnyUser();
  std::vector<std::string> envText = BuildEnvironment(env);
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return {};
  pid_t child = ForkDyingWithTest();
  if (child == 0) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    std::vector<std::string> prefix = runner;
    if (measurePeak) prefix = {"/usr/bin/time", "-f", "%M", "-o", peakFile};
    ExecKavlo(prefix, args, envText, workDir, binary.c_str());
  }
  close(outPipe[1]);
  close(errPipe[1]);
  Outcome outcome;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? outcome.out : outcome.err).append(buffer, static_cast<size_t>(n));
      }
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (peakFd >= 0) {
    char text[256] = {};
    if (pread(peakFd, text, sizeof text - 1, 0) > 0) {
      // A failing command's status line comes first; the figure is on the last line.
      std::string lines = text;
      size_t last = lines.find_last_of('\n', lines.size() >= 2 ? lines.size() - 2 : 0);
      outcome.peakKilobytes = std::atol(lines.c_str() + (last == std::string::npos ? 0 : last + 1));
    }
    close(peakFd);
    unlink(peakFile);
  }
  outcome.code = ExitCode(status);
  return outcome;
}

pid_t StartKavlo(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::string& workDir, int input, int output) {
  std::vector<std::string> envText = BuildEnvironment(env);
  pid_t child = ForkDyingWithTest();
  if (child == 0) {
    int null = open("/dev/null", O_RDWR);
    int given[3] = {input, output, output};
    for (int fd = 0; fd <= 2; ++fd) dup2(given[fd] >= 0 ? given[fd] : null, fd);
    ExecKavlo({}, args, envText, workDir);
  }
  return child;
}

int WaitForKavlo(pid_t child) {
  int status = 0;
  return waitpid(child, &status, 0) == child ? ExitCode(status) : -1;
}

}  // namespace kavlo::test
