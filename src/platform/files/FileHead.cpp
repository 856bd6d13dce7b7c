#include "platform/files/FileHead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/Files.h"

namespace kavlo {

FileHead ReadPlainFileHead(const std::string& name, size_t limit) {
  FileHead head;
  if (const std::string* ahead = StreamReadAhead(name)) {
    head.bytes = ahead->substr(0, limit);
    head.whole = ahead->size() <= limit;
    return head;
  }
  struct stat info {};
  // The type is asked by name: opening a FIFO and closing it again could leave its writer
  // without a reader.
  if (IsStandardStreamName(name) || stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return head;
  }
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return head;
  head.bytes.resize(limit);
  size_t got = 0;
  while (got < limit) {
    ssize_t n = read(fd, head.bytes.data() + got, limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the end, or a read error the load will meet again
    got += static_cast<size_t>(n);
  }
  close(fd);
  head.bytes.resize(got);
  head.whole = static_cast<uint64_t>(info.st_size) <= got;
  return head;
}

}  // namespace kavlo
