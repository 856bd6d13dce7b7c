#include "StandInMap.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace kavlo::test {

void* MapFile(const std::string& path, size_t size, int fill) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  off_t length = lseek(fd, 0, SEEK_END);
  if (length != static_cast<off_t>(size) && ftruncate(fd, static_cast<off_t>(size)) != 0) {
    ::close(fd);
    return nullptr;
  }
  void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return nullptr;
  if (length == 0) std::memset(map, fill, size);
  return map;
}

}  // namespace kavlo::test
