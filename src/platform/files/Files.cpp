#include "platform/files/Files.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/Signals.h"
#include "platform/files/Folders.h"

namespace kavlo {

// True when the directory part of name does not exist (DOS tells this from a missing file).
static bool MissingDirectory(const std::string& name) {
  if (SplitPath(name).folder.empty()) return false;
  struct stat info {};
  return stat(FolderOfPath(name).c_str(), &info) != 0;
}

// The code of a failed open: a missing folder is a path not found; a socket, which cannot be
// opened as a file, is access denied like a device.
static uint16_t OpenFailure(const std::string& name, int error) {
  struct stat info {};
  if (error == ENOENT && MissingDirectory(name)) return 3;
  if (error == ENXIO && stat(name.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return 5;
  return IoCodeFromErrno(error, IoDirection::Open);
}

// Takes fd as the file to read when it is one that can be loaded.
static uint16_t TakeForReading(int fd, bool standardInput, ByteFile& file) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return IoCodeFromErrno(errno, IoDirection::Open);
  bool pipe = S_ISFIFO(info.st_mode) || (standardInput && S_ISSOCK(info.st_mode));
  if (!S_ISREG(info.st_mode) && !pipe) return 5;
  // Reads wait for a pipe's writer once poll has said there is something to read; standard
  // input's flags are shared with the programs around, so they are left as they are.
  if (!standardInput && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return 5;
  file = ByteFile{fd, pipe};
  return 0;
}

static bool DashNamesStandardStreams = false;

void NameStandardStreamsByDash() {
  DashNamesStandardStreams = true;
}

bool IsStandardStreamName(const std::string& name) {
  return DashNamesStandardStreams && name == "-";
}

namespace {

// The one stream read ahead, and the name it was read under.
struct StreamAhead {
  std::string name;
  std::string bytes;
  bool held = false;
} Ahead;

}  // namespace

const std::string* StreamReadAhead(const std::string& name) {
  return Ahead.held && Ahead.name == name ? &Ahead.bytes : nullptr;
}

void ForgetStreamAhead() {
  Ahead = StreamAhead{};
}

uint16_t OpenFileForReading(const std::string& name, ByteFile& file) {
  file = ByteFile{};
  if (const std::string* ahead = StreamReadAhead(name)) {
    file.ahead = ahead;
    return 0;
  }
  bool standardInput = IsStandardStreamName(name);
  if (name.empty()) return 2;
  // Without O_NONBLOCK the open of a FIFO that has no writer would wait for one, deaf to keys.
  int fd;
  do {
    fd = standardInput ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3)
                       : open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return standardInput ? IoCodeFromErrno(errno, IoDirection::Open) : OpenFailure(name, errno);
  uint16_t code = TakeForReading(fd, standardInput, file);
  if (code != 0) close(fd);
  return code;
}

uint16_t TakeStandardDescriptor(int descriptor, ByteFile& file) {
  std::fflush(stdout);
  int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0) return IoCodeFromErrno(errno, IoDirection::Open);
  if ((flags & O_ACCMODE) == O_RDONLY) return 5;  // open for reading only
  int fd = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return IoCodeFromErrno(errno, IoDirection::Open);
  if (descriptor == STDOUT_FILENO && dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    int error = errno;
    close(fd);
    return IoCodeFromErrno(error, IoDirection::Open);
  }
  file = ByteFile{fd, false};
  return 0;
}

static PipeWait WaitForPipe = nullptr;

void SetPipeWait(PipeWait wait) {
  WaitForPipe = wait;
}

// Waits until a pipe has data, or its writer has gone; a FIFO that never had a writer waits for
// one. False when the wait was given up.
static bool WaitForData(int fd) {
  if (WaitForPipe != nullptr) return WaitForPipe(fd);
  pollfd wait{fd, POLLIN, 0};
  while (poll(&wait, 1, -1) < 0 && errno == EINTR) {
  }
  return true;
}

uint16_t ReadBlock(ByteFile& file, uint8_t* buffer, size_t size, size_t& got) {
  got = 0;
  if (file.ahead != nullptr) {
    got = std::min(size, file.ahead->size() - file.position);
    std::memcpy(buffer, file.ahead->data() + file.position, got);
    file.position += got;
    return 0;
  }
  while (got < size) {
    if (file.pipe && !WaitForData(file.fd)) return ReadGivenUp;
    ssize_t n = read(file.fd, buffer + got, size - got);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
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

// All of data, or the code of the failure: a short write means the disk is full.
static uint16_t WriteOrDiskFull(ByteFile& file, const uint8_t* data, size_t size) {
  size_t written = 0;
  uint16_t code = WriteBlock(file, data, size, written);
  return code == 0 && written < size ? 101 : code;
}

// Standard input, or a name that is there and no plain file. The type is asked by name: opening
// a FIFO to look could leave its writer without a reader.
static bool IsStreamName(const std::string& name) {
  struct stat info {};
  return IsStandardStreamName(name) || (stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode));
}

bool IsUnreadStream(const std::string& name) {
  return StreamReadAhead(name) == nullptr && IsStreamName(name);
}

uint16_t ReadStreamAhead(const std::string& name, size_t limit) {
  ForgetStreamAhead();
  if (!IsStreamName(name)) return 0;  // a plain file is read by its load
  ByteFile file;
  if (OpenFileForReading(name, file) != 0) return 0;
  // Standard input is read once, even from a plain file: its bytes are kept for the load.
  if (!file.pipe && !IsStandardStreamName(name)) {
    CloseFile(file);
    return 0;
  }
  std::string bytes;
  uint16_t code = 0;
  uint8_t block[65536];
  while (true) {
    size_t got = 0;
    code = ReadBlock(file, block, sizeof block, got);
    if (code != 0 || got == 0) break;
    if (bytes.size() + got > limit) {
      code = StreamTooLong;
      break;
    }
    bytes.append(reinterpret_cast<const char*>(block), got);
  }
  CloseFile(file);
  if (code == 0) Ahead = StreamAhead{name, std::move(bytes), true};
  return code;
}

uint64_t FileSize(const ByteFile& file) {
  if (file.ahead != nullptr) return file.ahead->size();
  struct stat status {};
  if (fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  return static_cast<uint64_t>(status.st_size);
}

uint16_t CloseFile(ByteFile& file) {
  if (file.ahead != nullptr) {
    file = ByteFile{};
    return 0;
  }
  if (file.fd < 0) return 103;
  int result = close(file.fd);
  file.fd = -1;
  return result == 0 || errno == EINTR ? 0 : IoCodeFromErrno(errno, IoDirection::Write);
}

namespace {

constexpr int MostLinks = 40;  // as many as the system follows in a path

// What a replacement writes: the file a name leads to, and what it finds there.
struct Target {
  std::string path;
  bool exists = false;
  mode_t mode = 0;
};

// Whether folder, as realpath gives it, is this process's own table of open descriptors.
bool IsOwnDescriptorFolder(const std::string& folder) {
  std::string process = "/proc/" + std::to_string(getpid());
  return folder == process + "/fd" ||
         folder == process + "/task/" + std::to_string(gettid()) + "/fd";
}

}  // namespace

int StandardDescriptorNamed(const std::string& name) {
  if (IsStandardStreamName(name)) return STDOUT_FILENO;
  std::string path = name;
  for (int links = 0; links <= MostLinks && !path.empty(); ++links) {
    char* folder = realpath(FolderOfPath(path).c_str(), nullptr);
    bool own = folder != nullptr && IsOwnDescriptorFolder(folder);
    std::free(folder);
    if (own) {
      std::string leaf = SplitPath(path).name;
      for (int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (leaf == std::to_string(descriptor)) return descriptor;
      }
      return -1;
    }
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return -1;
    path = LinkTarget(path);
  }
  return -1;
}

namespace {

// Follows name's symbolic links to the file they end at, which may not exist yet; a link that
// leads round in a loop is a path not found, as the system reports it for an open.
uint16_t FollowLinks(const std::string& name, Target& target) {
  target.path = name;
  for (int links = 0; links <= MostLinks; ++links) {
    struct stat info {};
    if (lstat(target.path.c_str(), &info) != 0) {
      int error = errno;
      // A link of /proc/self/fd names a pipe or a socket by no path ("pipe:[4711]"); the
      // system still follows it to what it is.
      if (error == ENOENT && links > 0 && stat(name.c_str(), &info) == 0) {
        target.exists = true;
        target.mode = info.st_mode;
        return 0;
      }
      return error == ENOENT ? 0 : IoCodeFromErrno(error, IoDirection::Open);
    }
    if (!S_ISLNK(info.st_mode)) {
      target.exists = true;
      target.mode = info.st_mode;
      return 0;
    }
    target.path = LinkTarget(target.path);
    if (target.path.empty()) return 3;
  }
  return 3;
}

// The target of name, when a replacement may write it: a plain file the user could write in
// place, or a file that does not exist yet.
uint16_t FindTarget(const std::string& name, Target& target) {
  if (name.empty()) return 2;
  if (uint16_t code = FollowLinks(name, target); code != 0) return code;
  if (!target.exists) return 0;
  if (!S_ISREG(target.mode)) return 5;
  if (faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
    return IoCodeFromErrno(errno, IoDirection::Open);
  }
  return 0;
}

// While a new file has its temporary name: the ending signals wait, so that none leaves it
// behind, and a file size limit fails the write (EFBIG) instead of ending the program.
struct HeldSignals {
  sigset_t mask;
  struct sigaction fileSize;
};

void HoldSignals(HeldSignals& held) {
  held.mask = HoldEndingSignals();
  SetSignalHandler(SIGXFSZ, SIG_IGN, &held.fileSize);
}

void ReleaseSignals(const HeldSignals& held) {
  sigaction(SIGXFSZ, &held.fileSize, nullptr);
  ReleaseEndingSignals(held.mask);  // a signal that came meanwhile acts now
}

// Makes the new file beside the target, under a temporary name; 0 or the code of the failure.
uint16_t MakeTemporary(const Target& target, std::string& temporary, int& fd) {
  PathParts parts = SplitPath(target.path);
  temporary = parts.folder + "." + parts.name + ".XXXXXX";
  fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd >= 0) return 0;
  return errno == ENOENT ? 3 : IoCodeFromErrno(errno, IoDirection::Open);
}

// Writes the data to a new file beside the target and gives it the target's name.
uint16_t WriteReplacement(const Target& target, const uint8_t* data, size_t size) {
  std::string temporary;
  int fd = -1;
  if (uint16_t code = MakeTemporary(target, temporary, fd); code != 0) return code;
  mode_t mode = target.mode & 01777;  // the permissions and the sticky bit; never a set-ID bit
  if (!target.exists) {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  uint16_t code = 0;
  if (fchmod(fd, mode) != 0) code = IoCodeFromErrno(errno, IoDirection::Write);
  if (code == 0) {
    ByteFile file{fd, false};
    code = WriteOrDiskFull(file, data, size);
  }
  if (code == 0 && fsync(fd) != 0) code = IoCodeFromErrno(errno, IoDirection::Write);
  if (close(fd) != 0 && code == 0 && errno != EINTR) {
    code = IoCodeFromErrno(errno, IoDirection::Write);
  }
  if (code == 0 && rename(temporary.c_str(), target.path.c_str()) != 0) {
    code = IoCodeFromErrno(errno, IoDirection::Open);
  }
  if (code != 0) unlink(temporary.c_str());
  return code;
}

}  // namespace

uint16_t WriteWholeFile(ByteFile& file, const uint8_t* data, size_t size) {
  HeldSignals held{};
  HoldSignals(held);
  uint16_t code = WriteOrDiskFull(file, data, size);
  uint16_t closed = CloseFile(file);
  ReleaseSignals(held);
  return code != 0 ? code : closed;
}

uint16_t CheckReplaceable(const std::string& name, bool& exists) {
  Target target;
  uint16_t code = FindTarget(name, target);
  exists = target.exists;
  if (code != 0) return code;
  // Whether a new file can be made there, the system alone can tell: one is made and removed.
  HeldSignals held{};
  HoldSignals(held);
  std::string temporary;
  int fd = -1;
  code = MakeTemporary(target, temporary, fd);
  if (code == 0) {
    close(fd);
    unlink(temporary.c_str());
  }
  ReleaseSignals(held);
  return code;
}

uint16_t ReplaceFile(const std::string& name, const uint8_t* data, size_t size) {
  Target target;
  if (uint16_t code = FindTarget(name, target); code != 0) return code;
  HeldSignals held{};
  HoldSignals(held);
  uint16_t code = WriteReplacement(target, data, size);
  ReleaseSignals(held);
  return code;
}

std::string ProgramFilePath() {
  return LinkTarget("/proc/self/exe");
}

}  // namespace kavlo
