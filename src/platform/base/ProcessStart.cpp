#include "platform/base/ProcessStart.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace kavlo {

uint64_t ProcessStartTicks(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The program's name, in parentheses, may hold anything: the fields are counted after its end.
  // The state is the first of them, the start time the twentieth.
  size_t name = stat.rfind(')');
  if (name == std::string::npos) return 0;
  std::istringstream fields(stat.substr(name + 1));
  std::string state;
  fields >> state;
  if (state.empty() || state == "Z" || state == "X") return 0;
  std::string field;
  for (int i = 2; i <= 20 && fields >> field; ++i) {
  }
  return fields ? std::strtoull(field.c_str(), nullptr, 10) : 0;
}

bool ProcessLives(int pid, uint64_t start) {
  return start != 0 && ProcessStartTicks(pid) == start;
}

}  // namespace kavlo
