#include "platform/ports/SimulatedEmulator.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/base/ByteCount.h"
#include "platform/base/Fatal.h"
#include "platform/base/Formatted.h"
#include "platform/base/Signals.h"
#include "platform/files/Folders.h"
#include "platform/ports/RecordFile.h"

namespace kavlo {

namespace {

// An open memory file: its mapping, the descriptor that holds its lock, and its name.
struct MemoryFile {
  uint8_t* memory = nullptr;
  int fd = -1;
  std::string path;
  bool readOnly = false;  // the user may not write it: only reads are possible (a compare)
};

MemoryFile MemoryFiles[3];  // one per printer port at most

MemoryFile* FileOf(const uint8_t* memory) {
  for (MemoryFile& file : MemoryFiles) {
    if (file.memory != nullptr && file.memory == memory) return &file;
  }
  return nullptr;
}

std::string CannotUse(const std::string& path, const std::string& reason) {
  return "cannot use '" + path + "' as the simulated emulator's memory: " + reason;
}

// What became of a memory file since it was opened, each with its text after the file's name.
enum class Fate { Kept, Replaced, Deleted, CutShort };
constexpr const char* FateTexts[] = {
    "", "' was replaced by another file; what is written to the emulator now is lost",
    "' was deleted; what is written to the emulator now is lost", "' was cut to "};
constexpr char MemoryFileName[] = "the simulated emulator's memory file '";

// From fstat and stat alone, so that the bus-error handler may ask too; size is the file's length
// now.
Fate FateOf(const MemoryFile& file, off_t& size) {
  struct stat info {
  }, named{};
  if (fstat(file.fd, &info) != 0) return Fate::Kept;
  size = info.st_size;
  // Its name may now stand for another file, or for none.
  bool haveNamed = stat(file.path.c_str(), &named) == 0;
  bool nameGone = !haveNamed && (errno == ENOENT || errno == ENOTDIR);
  if (haveNamed && (named.st_dev != info.st_dev || named.st_ino != info.st_ino)) {
    return Fate::Replaced;
  }
  if (nameGone || info.st_nlink == 0) return Fate::Deleted;
  return info.st_size < EmulatorMemorySize ? Fate::CutShort : Fate::Kept;
}

std::string Trouble(const MemoryFile& file) {
  off_t size = 0;
  Fate fate = FateOf(file, size);
  if (fate == Fate::Kept) return "";
  std::string text = MemoryFileName + file.path + FateTexts[static_cast<int>(fate)];
  if (fate == Fate::CutShort) {
    text += ByteCount(static_cast<uint64_t>(size)) + " by another program";
  }
  return text;
}

// A memory file cut short under the mapping faults on the next access, and so does a write into
// a read-only one: end with the reason and the terminal given back, not with a signal death. Only
// what is safe in a signal handler: the reason comes from fstat and stat, its text from the
// tables above, the length in digits made here.
void OnBusError(int signal, siginfo_t* info, void*) {
  auto* at = static_cast<uint8_t*>(info->si_addr);
  for (const MemoryFile& file : MemoryFiles) {
    if (file.memory == nullptr || at < file.memory || at >= file.memory + EmulatorMemorySize) {
      continue;
    }
    off_t size = 0;
    Fate fate = signal == SIGSEGV ? Fate::Kept : FateOf(file, size);
    char digits[24] = {};
    std::to_chars(digits, digits + sizeof digits - 1, static_cast<long long>(size));
    const char* parts[] = {MemoryFileName, file.path.c_str(), FateTexts[static_cast<int>(fate)], "",
                           ""};
    if (signal == SIGSEGV) {
      parts[2] = "' is read-only: it can be compared and saved from, not written";
    } else if (fate == Fate::Kept) {
      parts[2] = "' cannot be read or written (is its disk full?)";
    } else if (fate == Fate::CutShort) {
      parts[3] = digits;
      parts[4] = size == 1 ? " byte by another program" : " bytes by another program";
    }
    FatalFailureInHandler(parts, std::size(parts));
  }
  if (signal == SIGBUS) EndOnRecordFault(info->si_addr);
  SetSignalHandler(signal, SIG_DFL);  // not a memory file: the fault recurs and ends the program
}

// Creates every missing folder above path; "" or what failed.
std::string MakeParents(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string dir = path.substr(0, slash);
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
      return "cannot make the folder '" + dir + "': " + std::strerror(errno);
    }
  }
  return "";
}

// Gives fd its blocks, so that no write into the mapping can meet a full disk.
int Allocate(int fd) {
  int error;
  do {
    error = posix_fallocate(fd, 0, EmulatorMemorySize);
  } while (error == EINTR);
  return error;
}

// Whether a file has all its blocks already: then it is left as it is, its change time with it.
bool Allocated(const struct stat& info) {
  return info.st_blocks * 512 >= info.st_size;
}

int FillErased(int fd) {
  static uint8_t erased[EmulatorMemorySize];
  std::memset(erased, 0xFF, sizeof erased);
  size_t done = 0;
  while (done < sizeof erased) {
    ssize_t n = write(fd, erased + done, sizeof erased - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// Makes a complete, locked memory file beside path and gives it that name in one step, so that
// no other process ever sees it half made. fd is the new file, or -1 when another process gave
// the name to its own file first. "" or what failed.
std::string CreateMemoryFile(const std::string& path, int& fd) {
  fd = -1;
  std::string temp = path + ".XXXXXX";
  int made = mkostemp(temp.data(), O_CLOEXEC);
  if (made < 0) return CannotUse(path, std::string("cannot create it: ") + std::strerror(errno));
  mode_t mask = umask(0);
  umask(mask);
  fchmod(made, 0644 & ~mask);
  flock(made, LOCK_EX);  // a file nobody else has opened yet: this cannot fail
  // A file size limit below the memory's size is the write error it is (EFBIG), not the end of
  // the program with the half-made file left behind.
  struct sigaction fileSize {};
  SetSignalHandler(SIGXFSZ, SIG_IGN, &fileSize);
  int error = Allocate(made);
  if (error == 0) error = FillErased(made);
  sigaction(SIGXFSZ, &fileSize, nullptr);
  if (error == 0) {
    if (link(temp.c_str(), path.c_str()) == 0) {
      unlink(temp.c_str());
      fd = made;
      return "";
    }
    error = errno;
    // Some file systems have no hard links; a rename that never replaces does the same there.
    if (error != EEXIST &&
        renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
      fd = made;
      return "";
    }
    if (error != EEXIST && errno == EEXIST) error = EEXIST;
  }
  close(made);
  unlink(temp.c_str());
  if (error == EEXIST) return "";
  return CannotUse(path, std::string("cannot create it: ") + std::strerror(error));
}

// Opens the memory file, or makes it when it is missing. A file the user may only read is opened
// for reading: a compare needs no more.
std::string OpenOrCreate(const std::string& path, int& fd, bool& readOnly) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    int error = errno;
    readOnly = fd < 0 && (error == EACCES || error == EROFS || error == EPERM);
    if (readOnly) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) return "";
    if (readOnly) error = errno;
    if (error == EINTR) continue;
    if (error != ENOENT) return CannotUse(path, std::strerror(error));
    struct stat link {};
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      char target[4096] = {};
      ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
      return CannotUse(path, "it is a symbolic link to '" +
                                 std::string(target, n > 0 ? static_cast<size_t>(n) : 0) +
                                 "', which does not exist");
    }
    struct stat folder {};
    if (stat(FolderOfPath(path).c_str(), &folder) != 0) {
      return CannotUse(path, "the folder '" + FolderOfPath(path) + "' does not exist");
    }
    if (std::string why = CreateMemoryFile(path, fd); !why.empty()) return why;
    if (fd >= 0) return "";
  }
  return CannotUse(path, "it keeps vanishing while it is opened");
}

// The mark of a memory file that a running simulated emulator has open: a shared lock on its first
// byte, beside (and apart from) the lock an operation takes on the whole file.
struct flock OpenMark(short type) {
  struct flock mark {};
  mark.l_type = type;
  mark.l_whence = SEEK_SET;
  mark.l_start = 0;
  mark.l_len = 1;
  return mark;
}

bool MarkOpen(int fd) {
  struct flock mark = OpenMark(F_RDLCK);
  return fcntl(fd, F_OFD_SETLK, &mark) == 0;
}

}  // namespace

void CatchBusErrors(bool readOnly) {
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, nullptr);
  if (readOnly) sigaction(SIGSEGV, &action, nullptr);
}

std::string DefaultEmulatorPath(std::string& error) {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/kavlo/emulator.bin";
  const char* home = std::getenv("HOME");
  std::string dir = home != nullptr ? home : "";
  if (dir.empty()) {
    const passwd* user = getpwuid(getuid());
    if (user != nullptr && user->pw_dir != nullptr) dir = user->pw_dir;
  }
  if (dir.empty()) {
    error =
        "no home folder is known for the simulated emulator's memory file: set HOME or "
        "XDG_STATE_HOME, or name the file in KAVLO_PORTS (sim:PATH)";
    return "";
  }
  return dir + "/.local/state/kavlo/emulator.bin";
}

std::string OpenSimulatedEmulator(SimulatedEmulator& sim, const std::string& path,
                                  bool makeFolders) {
  MemoryFile* slot = nullptr;
  for (MemoryFile& file : MemoryFiles) {
    if (file.memory == nullptr) slot = &file;
  }
  if (slot == nullptr) return CannotUse(path, std::strerror(EMFILE));
  if (makeFolders) {
    if (std::string why = MakeParents(path); !why.empty()) return why;
  }
  int fd = -1;
  bool readOnly = false;
  if (std::string why = OpenOrCreate(path, fd, readOnly); !why.empty()) return why;
  struct stat info {};
  std::string why;
  if (fstat(fd, &info) != 0 || (S_ISREG(info.st_mode) && !MarkOpen(fd))) {
    why = CannotUse(path, std::strerror(errno));
  } else if (!S_ISREG(info.st_mode)) {
    why = CannotUse(path, "it is not a plain file");
  } else if (info.st_size != EmulatorMemorySize) {
    why = CannotUse(path, "not a 131072-byte memory file");  // never resize someone else's file
  } else if (int error = readOnly || Allocated(info) ? 0 : Allocate(fd); error != 0) {
    why = CannotUse(path, std::string("cannot give it its disk blocks: ") + std::strerror(error));
  }
  void* map = MAP_FAILED;
  if (why.empty()) {
    int access = readOnly ? PROT_READ : PROT_READ | PROT_WRITE;
    map = mmap(nullptr, EmulatorMemorySize, access, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) why = CannotUse(path, std::strerror(errno));
  }
  if (!why.empty()) {
    close(fd);
    return why;
  }
  flock(fd, LOCK_UN);  // a file made here was locked while it was made
  CatchBusErrors(readOnly);
  sim = SimulatedEmulator{};
  sim.memory = static_cast<uint8_t*>(map);
  *slot = MemoryFile{sim.memory, fd, path, readOnly};
  return "";
}

void CloseSimulatedEmulator(SimulatedEmulator& sim) {
  MemoryFile* file = FileOf(sim.memory);
  if (file == nullptr) return;
  munmap(file->memory, EmulatorMemorySize);
  close(file->fd);
  *file = MemoryFile{};
  sim.memory = nullptr;
}

bool UsesMemoryFile(const SimulatedEmulator& sim, const std::string& path) {
  const MemoryFile* file = FileOf(sim.memory);
  struct stat named {
  }, mapped{};
  return file != nullptr && stat(path.c_str(), &named) == 0 && fstat(file->fd, &mapped) == 0 &&
         named.st_dev == mapped.st_dev && named.st_ino == mapped.st_ino;
}

bool MemoryFileInUse(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size != EmulatorMemorySize) {
    return false;
  }
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  // Every simulated emulator marks its memory file open while it runs.
  struct flock mark = OpenMark(F_WRLCK);
  bool held = fcntl(fd, F_OFD_GETLK, &mark) == 0 && mark.l_type != F_UNLCK;
  close(fd);
  return held;
}

std::string MemoryFileTrouble(const SimulatedEmulator& sim) {
  const MemoryFile* file = FileOf(sim.memory);
  return file != nullptr ? Trouble(*file) : "";
}

int MemoryFileDescriptor(const SimulatedEmulator& sim) {
  const MemoryFile* file = FileOf(sim.memory);
  return file != nullptr ? file->fd : -1;
}

std::string FileIdentity(int fd) {
  struct statx info {};
  if (statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &info) != 0) return "";
  // The birth time tells a file apart from a later one given the inode of a deleted one; where the
  // file system keeps none, the inode's generation does what it can.
  long long born = 0;
  unsigned bornNs = 0;
  if ((info.stx_mask & STATX_BTIME) != 0) {
    born = info.stx_btime.tv_sec;
    bornNs = info.stx_btime.tv_nsec;
  } else if (unsigned generation = 0; ioctl(fd, FS_IOC_GETVERSION, &generation) == 0) {
    born = generation;
  }
  return Formatted("sim:%x:%x:%llu:%lld.%09u", info.stx_dev_major, info.stx_dev_minor,
                   static_cast<unsigned long long>(info.stx_ino), born, bornNs);
}

std::string MemoryFileIdentity(const SimulatedEmulator& sim) {
  const MemoryFile* file = FileOf(sim.memory);
  return file != nullptr ? FileIdentity(file->fd) : "";
}

int64_t MemoryFileChanged(const SimulatedEmulator& sim) {
  const MemoryFile* file = FileOf(sim.memory);
  struct stat info {};
  if (file == nullptr || fstat(file->fd, &info) != 0) return 0;
  return int64_t{info.st_ctim.tv_sec} * 1000000000 + info.st_ctim.tv_nsec;
}

void TouchMemoryFile(const SimulatedEmulator& sim) {
  const MemoryFile* file = FileOf(sim.memory);
  // Both times now, which takes only leave to write the file, not to own it.
  if (file != nullptr && !file->readOnly) futimens(file->fd, nullptr);
}

void SyncMemoryFile(const SimulatedEmulator& sim) {
  const MemoryFile* file = FileOf(sim.memory);
  if (file != nullptr && !file->readOnly) msync(file->memory, EmulatorMemorySize, MS_SYNC);
}

}  // namespace kavlo
