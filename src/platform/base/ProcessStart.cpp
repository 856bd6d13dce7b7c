#include "platform/base/ProcessStart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>

namespace kavlo {

namespace {

// A stat file is a line of a few hundred bytes: a program's name is at most 16 of them.
constexpr size_t StatSize = 1024;

// The start time that the text of a stat file gives; 0 for a process that has ended.
uint64_t StartInStat(std::string_view stat) {
  // The program's name, in parentheses, may hold anything: the fields are counted after its end.
  // The state is the first of them, the start time the twentieth.
  size_t name = stat.rfind(')');
  if (name == std::string_view::npos) return 0;
  std::string_view rest = stat.substr(name + 1);
  constexpr int StartField = 20;
  for (int field = 1; field <= StartField; ++field) {
    size_t begin = rest.find_first_not_of(" \n");
    if (begin == std::string_view::npos) return 0;
    rest.remove_prefix(begin);
    std::string_view word = rest.substr(0, rest.find_first_of(" \n"));
    rest.remove_prefix(word.size());
    if (field == 1 && (word == "Z" || word == "X")) return 0;
    if (field == StartField) {
      uint64_t start = 0;
      auto [end, failure] = std::from_chars(word.data(), word.data() + word.size(), start);
      return failure == std::errc{} && end == word.data() + word.size() ? start : 0;
    }
  }
  return 0;
}

}  // namespace

uint64_t ProcessStartTicksFromStat(int statFd) {
  // A plain read: once the process has been reaped, the read fails (ESRCH), and it has ended.
  char text[StatSize];
  size_t got = 0;
  while (got < sizeof text) {
    ssize_t n = pread(statFd, text + got, sizeof text - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 0;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return StartInStat(std::string_view(text, got));
}

uint64_t ProcessStartTicks(int pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  uint64_t start = ProcessStartTicksFromStat(fd);
  close(fd);
  return start;
}

bool ProcessLives(int pid, uint64_t start) {
  return start != 0 && ProcessStartTicks(pid) == start;
}

}  // namespace kavlo
