#include "platform/SimulatedEmulator.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kavlo {

std::string DefaultEmulatorPath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string dir;
  if (state != nullptr && state[0] == '/') {
    dir = state;
  } else {
    const char* home = std::getenv("HOME");
    dir = std::string(home != nullptr ? home : "") + "/.local/state";
  }
  return dir + "/kavlo/emulator.bin";
}

// Creates every missing directory above path.
static int MakeParents(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string dir = path.substr(0, slash);
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

int OpenSimulatedEmulator(SimulatedEmulator& sim, const std::string& path) {
  if (int error = MakeParents(path); error != 0) return error;
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  bool created = false;
  if (fd < 0 && errno == ENOENT) {
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    created = fd >= 0;
  }
  if (fd < 0) return errno;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    int error = S_ISREG(info.st_mode) ? errno : EINVAL;
    close(fd);
    return error;
  }
  if (created) {
    static uint8_t erased[EmulatorMemorySize];
    std::memset(erased, 0xFF, sizeof erased);
    if (write(fd, erased, sizeof erased) != static_cast<ssize_t>(sizeof erased)) {
      int error = errno != 0 ? errno : ENOSPC;
      close(fd);
      unlink(path.c_str());
      return error;
    }
  } else if (info.st_size != EmulatorMemorySize) {
    close(fd);
    return EINVAL;  // not a memory file of this emulator: never resize what someone else made
  }
  void* map = mmap(nullptr, EmulatorMemorySize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  int error = map == MAP_FAILED ? errno : 0;
  close(fd);
  if (error != 0) return error;
  sim = SimulatedEmulator{};
  sim.memory = static_cast<uint8_t*>(map);
  return 0;
}

}  // namespace kavlo
