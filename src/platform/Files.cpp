#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/Folders.h"

namespace kavlo {

// errno to DOS I/O result code. Anything not named falls to the direction's general code:
// access denied for an open, disk read error for a read, disk write error for a write.
uint16_t IoCodeFromErrno(int error, IoDirection direction) {
  switch (error) {
    case 0:
      return 0;
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return 5;
    case EBADF:
      return 6;
    case EROFS:
      return 150;
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV:
      return 152;
    case EIO:
      return direction == IoDirection::Write ? 101 : 100;
    default:
      return direction == IoDirection::Open ? 5 : direction == IoDirection::Read ? 100 : 101;
  }
}

const char* IoCodeMeaning(uint16_t code) {
  switch (code) {
    case 2:
      return "file not found";
    case 3:
      return "path not found";
    case 4:
      return "too many open files";
    case 5:
      return "file access denied";
    case 6:
      return "invalid file handle";
    case 100:
      return "disk read error";
    case 101:
      return "disk write error";
    case 150:
      return "disk is write protected";
    case 152:
      return "drive not ready";
    default:
      return "I/O error";
  }
}

// True when the directory part of name does not exist (DOS tells this from a missing file).
static bool MissingDirectory(const std::string& name) {
  if (SplitPath(name).folder.empty()) return false;
  struct stat info {};
  return stat(FolderOfPath(name).c_str(), &info) != 0;
}

// Files that can be loaded or saved: plain files, and pipes for loading. Anything else (a
// terminal, /dev/zero, a disk) could block or never end, and is refused as access denied.
static uint16_t OpenWith(const std::string& name, int flags, bool pipes, ByteFile& file) {
  file.fd = -1;
  if (name.empty()) return 2;
  // Without O_NONBLOCK the open of a FIFO that has no writer would wait for one for ever.
  int fd;
  do {
    fd = open(name.c_str(), (flags & ~O_TRUNC) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    int error = errno;
    if (error == ENOENT && MissingDirectory(name)) return 3;  // path not found
    return IoCodeFromErrno(error, IoDirection::Open);
  }
  struct stat info {};
  bool usable =
      fstat(fd, &info) == 0 &&
      (S_ISREG(info.st_mode) || (pipes && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))));
  // A pipe whose writer is gone reads as ended; while a writer is there, reads wait for it.
  if (!usable || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    return 5;
  }
  // Emptied only once it is known to be a plain file.
  if ((flags & O_TRUNC) != 0 && ftruncate(fd, 0) != 0) {
    int error = errno;
    close(fd);
    return IoCodeFromErrno(error, IoDirection::Open);
  }
  file.fd = fd;
  return 0;
}

uint16_t OpenFileForReading(const std::string& name, ByteFile& file) {
  return OpenWith(name, O_RDONLY, true, file);
}

uint16_t OpenFileForUpdate(const std::string& name, ByteFile& file) {
  return OpenWith(name, O_RDWR, false, file);
}

uint16_t CreateFile(const std::string& name, ByteFile& file) {
  return OpenWith(name, O_RDWR | O_CREAT | O_TRUNC, false, file);
}

uint16_t ReadBlock(ByteFile& file, uint8_t* buffer, size_t size, size_t& got) {
  got = 0;
  while (got < size) {
    ssize_t n = read(file.fd, buffer + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return IoCodeFromErrno(errno, IoDirection::Read);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return 0;
}

uint16_t WriteBlock(ByteFile& file, const uint8_t* buffer, size_t size, size_t& written) {
  written = 0;
  while (written < size) {
    ssize_t n = write(file.fd, buffer + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) return 0;
    if (n < 0) return IoCodeFromErrno(errno, IoDirection::Write);
    if (n == 0) return 0;
    written += static_cast<size_t>(n);
  }
  return 0;
}

uint16_t CloseFile(ByteFile& file) {
  if (file.fd < 0) return 103;
  int result = close(file.fd);
  file.fd = -1;
  return result == 0 || errno == EINTR ? 0 : IoCodeFromErrno(errno, IoDirection::Write);
}

// The file a replacement goes to: the target of a symbolic link, else the name itself.
static std::string ReplacedPath(const std::string& name) {
  struct stat info {};
  if (lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return name;
  char* resolved = realpath(name.c_str(), nullptr);
  if (resolved == nullptr) return name;
  std::string path = resolved;
  std::free(resolved);
  return path;
}

uint16_t ReplaceFile(const std::string& name, const uint8_t* data, size_t size) {
  if (name.empty()) return 2;
  std::string path = ReplacedPath(name);
  PathParts parts = SplitPath(path);
  std::string temporary = parts.folder + "." + parts.name + ".XXXXXX";
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    return error == ENOENT ? 3 : IoCodeFromErrno(error, IoDirection::Open);
  }
  struct stat info {};
  mode_t mode = 0;
  if (stat(path.c_str(), &info) == 0) {
    mode = info.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  uint16_t code = 0;
  if (fchmod(fd, mode) != 0) code = IoCodeFromErrno(errno, IoDirection::Write);
  if (code == 0) {
    ByteFile file{fd};
    size_t written = 0;
    code = WriteBlock(file, data, size, written);
    if (code == 0 && written < size) code = 101;  // the disk is full
  }
  if (code == 0 && fsync(fd) != 0) code = IoCodeFromErrno(errno, IoDirection::Write);
  if (close(fd) != 0 && code == 0 && errno != EINTR) {
    code = IoCodeFromErrno(errno, IoDirection::Write);
  }
  if (code == 0 && rename(temporary.c_str(), path.c_str()) != 0) {
    code = IoCodeFromErrno(errno, IoDirection::Open);
  }
  if (code != 0) unlink(temporary.c_str());
  return code;
}

std::string ProgramFilePath() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  return std::string(path, static_cast<size_t>(n));
}

}  // namespace kavlo
