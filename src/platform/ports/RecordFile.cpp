#include "platform/ports/RecordFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/base/Fatal.h"
#include "platform/base/Formatted.h"
#include "platform/base/ProcessStart.h"
#include "platform/base/Signals.h"
#include "platform/files/Folders.h"
#include "platform/ports/SimulatedEmulator.h"

#ifndef KAVLO_RECORD_FOLDER
#define KAVLO_RECORD_FOLDER "/var/lib/kavlo"
#endif

namespace kavlo {

constexpr char RecordMagic[8] = {'K', 'A', 'V', 'L', 'O', 'R', 'E', 'C'};
constexpr uint32_t RecordVersion = 3;
constexpr size_t HeaderSize = 4096;  // a page, so that the entries start on one
constexpr size_t BootIdSize = 40;

struct RecordHeader {
  char magic[8];
  uint32_t version;
  uint32_t addresses;
  uint64_t changes;
  int32_t holderPid;
  char holderActivity[28];
  uint32_t unsettled;  // a bit for each chunk whose entries the disk may hold wrong
  int32_t writerPid;
  char bootId[BootIdSize];  // the boot of the machine the unsettled chunks were marked in
  uint64_t holderStart;     // the holder's start time, which tells it from a later owner of its id
  int64_t memoryStamp;      // the emulator's change stamp when it was last settled, or 0
  char identity[HeaderSize - 120];  // whose record this is, so that a clash of names is seen
};
static_assert(sizeof(RecordHeader) == HeaderSize);

namespace {

constexpr size_t RecordSize = HeaderSize + 2 * size_t{RecordAddresses};

// The records mapped by this process, for the bus-error handler.
const RecordFile* MappedRecords[4] = {};

// The file's name: a hash of the identity, which may be long.
std::string RecordName(const std::string& identity) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : identity) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  return Formatted("record-%016llx", static_cast<unsigned long long>(hash));
}

bool IsRecordOf(const RecordHeader& header, const std::string& identity) {
  return std::memcmp(header.magic, RecordMagic, sizeof RecordMagic) == 0 &&
         header.version == RecordVersion && header.addresses == RecordAddresses &&
         identity.compare(0, sizeof header.identity - 1, header.identity) == 0;
}

// This boot of the machine, as the kernel names it; "" when it does not.
const std::string& BootId() {
  static std::string id = [] {
    char text[BootIdSize] = {};
    int fd = open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    ssize_t n = fd >= 0 ? read(fd, text, sizeof text - 1) : -1;
    if (fd >= 0) close(fd);
    std::string read(text, n > 0 ? static_cast<size_t>(n) : 0);
    while (!read.empty() && read.back() == '\n') read.pop_back();
    return read;
  }();
  return id;
}

std::string Failed(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// A folder every user of its group shares, as the machine's folder is (set-group-ID): its records
// are for the whole group to write.
bool SharedFolder(const std::string& folder) {
  struct stat info {};
  return stat(folder.c_str(), &info) == 0 && (info.st_mode & S_ISGID) != 0;
}

// A complete record that knows nothing, its disk space given, under a name of its own beside path,
// then given path's name in one step: no process ever maps a record half made. replace gives it
// the name even when another file has it.
std::string MakeRecord(const std::string& path, const std::string& identity, bool replace,
                       bool shared) {
  std::string temp = path + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return Failed("cannot create '" + temp + "'");
  if (shared) fchmod(fd, 0664);
  // A file size limit refuses the record, which is then not kept; its signal ends nothing.
  struct sigaction fileSize {};
  SetSignalHandler(SIGXFSZ, SIG_IGN, &fileSize);
  static RecordHeader header;
  header = RecordHeader{};
  std::memcpy(header.magic, RecordMagic, sizeof RecordMagic);
  header.version = RecordVersion;
  header.addresses = RecordAddresses;
  identity.copy(header.identity, sizeof header.identity - 1);
  int error;
  do {
    error = posix_fallocate(fd, 0, static_cast<off_t>(RecordSize));
  } while (error == EINTR);
  errno = error;
  bool made = error == 0 &&
              pwrite(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
              fdatasync(fd) == 0;
  std::string why = made ? "" : Failed("cannot make the record '" + path + "'");
  sigaction(SIGXFSZ, &fileSize, nullptr);
  close(fd);
  if (made && replace && rename(temp.c_str(), path.c_str()) != 0) {
    why = Failed("cannot replace '" + path + "'");
  }
  if (made && !replace && link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
    why = Failed("cannot create '" + path + "'");
  }
  unlink(temp.c_str());
  return why;
}

// Creates every missing folder of path.
void MakeFolders(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return;  // no lock of the parents
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0755);  // the whole path last
    if (slash == std::string::npos) return;
  }
}

// True when path itself, a link not followed, names the file open with the status info.
bool NamesOpenFile(const std::string& path, const struct stat& info) {
  struct stat named {};
  return lstat(path.c_str(), &named) == 0 && named.st_ino == info.st_ino &&
         named.st_dev == info.st_dev;
}

// What was found at a record's path: the record mapped, no file, or a file that is not it.
enum class Found { Mapped, Missing, NotOne };

// Maps the record at path when it is one of identity's and still has that name.
Found MapRecord(RecordFile& record, const std::string& path, const std::string& identity,
                std::string& why) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return Found::Missing;
    // Not this user's to write, a link, a read-only disk: replaced where the folder lets it be.
    why = Failed("cannot open the record '" + path + "'");
    return Found::NotOne;
  }
  struct stat info {};
  void* map = MAP_FAILED;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      info.st_size == static_cast<off_t>(RecordSize) && NamesOpenFile(path, info)) {
    map = mmap(nullptr, RecordSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  if (map != MAP_FAILED && !IsRecordOf(*static_cast<RecordHeader*>(map), identity)) {
    munmap(map, RecordSize);
    map = MAP_FAILED;
  }
  if (map == MAP_FAILED) {
    close(fd);
    return Found::NotOne;
  }
  record.fd = fd;
  record.path = path;
  record.header = static_cast<RecordHeader*>(map);
  record.entries = reinterpret_cast<uint16_t*>(static_cast<char*>(map) + HeaderSize);
  return Found::Mapped;
}

}  // namespace

std::string RecordFolder() {
  const char* chosen = std::getenv("KAVLO_RECORD_DIR");
  if (chosen != nullptr && chosen[0] == '/') return chosen;
  struct stat machine {};
  if (stat(KAVLO_RECORD_FOLDER, &machine) == 0 && S_ISDIR(machine.st_mode)) {
    return KAVLO_RECORD_FOLDER;
  }
  std::string error;
  std::string memory = DefaultEmulatorPath(error);
  return memory.empty() ? "" : FolderOfPath(memory);
}

std::string OpenRecordFile(RecordFile& record, const std::string& folder,
                           const std::string& identity) {
  record = RecordFile{};
  MakeFolders(folder);
  std::string path = folder + "/" + RecordName(identity);
  bool shared = SharedFolder(folder);
  // Made anew when missing or no record of identity's; another process may do the same meanwhile.
  for (int attempt = 0; attempt < 10; ++attempt) {
    std::string refused;
    Found found = MapRecord(record, path, identity, refused);
    if (found == Found::Mapped) break;
    // A record this user may not write is replaced where the folder lets it be, so that no old
    // record outlives the writes made without it.
    if (std::string why = MakeRecord(path, identity, found == Found::NotOne, shared);
        !why.empty()) {
      return refused.empty() ? why : refused;
    }
  }
  if (record.header == nullptr)
    return "the record '" + path + "' keeps changing while it is opened";
  for (const RecordFile*& slot : MappedRecords) {
    if (slot == nullptr || slot == &record) {
      slot = &record;
      break;
    }
  }
  CatchBusErrors(false);  // a record cut short by another program ends with the reason
  return "";
}

void CloseRecordFile(RecordFile& record) {
  for (const RecordFile*& slot : MappedRecords) {
    if (slot == &record) slot = nullptr;
  }
  if (record.header != nullptr) munmap(record.header, RecordSize);
  if (record.fd >= 0) close(record.fd);
  record = RecordFile{};
}

bool RecordStillNamed(const RecordFile& record) {
  struct stat info {};
  return fstat(record.fd, &info) == 0 && info.st_nlink > 0 &&
         info.st_size >= static_cast<off_t>(RecordSize) && NamesOpenFile(record.path, info);
}

bool IsRecordFileAt(const std::string& path) {
  // Never waits: a FIFO or a device at path is opened without blocking, and is no record.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  char magic[sizeof RecordMagic] = {};
  bool record = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                info.st_size >= static_cast<off_t>(RecordSize) &&
                pread(fd, magic, sizeof magic, 0) == static_cast<ssize_t>(sizeof magic) &&
                std::memcmp(magic, RecordMagic, sizeof magic) == 0;
  close(fd);
  return record;
}

std::string DeviceIdentity(const std::string& device) {
  struct stat info {};
  if (device[0] != '/' || stat(device.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) {
    return device;
  }
  return Formatted("device:%u:%u", major(info.st_rdev), minor(info.st_rdev));
}

int OpenEmulatorLock(const std::string& folder, const std::string& device) {
  int fd =
      device[0] == '/' ? open(device.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
  struct stat info {};
  if (fd >= 0 && fstat(fd, &info) == 0 && S_ISCHR(info.st_mode)) return fd;
  if (fd >= 0) close(fd);
  if (folder.empty()) return -1;
  MakeFolders(folder);
  std::string path = folder + "/" + RecordName(DeviceIdentity(device)) + ".lock";
  fd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd >= 0 && SharedFolder(folder)) fchmod(fd, 0664);
  return fd;
}

void ReadyRecordEntries(const RecordFile& record, uint32_t chunks) {
  // Each run of chunks at once: a chunk's entries fill whole pages, as the entries start on one.
  constexpr size_t ChunkBytes = size_t{RecordChunkSize} * sizeof(uint16_t);
  static_assert(ChunkBytes % 4096 == 0);
  for (size_t first = 0; first < 32; ++first) {
    size_t end = first;
    while (end < 32 && (chunks >> end & 1) != 0) ++end;
    // Only a hint: without it, or where it fails, each page faults at its first look instead.
    if (end > first) {
      madvise(reinterpret_cast<char*>(record.entries) + first * ChunkBytes,
              (end - first) * ChunkBytes, MADV_POPULATE_READ);
    }
    first = end;
  }
}

void SyncRecordEntries(const RecordFile& record, uint32_t first, uint32_t count) {
  // From the page that holds the first entry: the header is a page, and so the entries start on
  // one.
  constexpr uint32_t EntriesPerPage = 4096 / sizeof(uint16_t);
  uint32_t from = first - first % EntriesPerPage;
  msync(record.entries + from, (first + count - from) * sizeof(uint16_t), MS_SYNC);
}

uint32_t UnsettledChunks(const RecordFile& record) {
  return __atomic_load_n(&record.header->unsettled, __ATOMIC_ACQUIRE);
}

bool UnsettledInThisBoot(const RecordFile& record) {
  const std::string& boot = BootId();
  return !boot.empty() && boot.compare(0, BootIdSize - 1, record.header->bootId) == 0;
}

void MarkUnsettled(const RecordFile& record, uint32_t chunks) {
  uint32_t now = UnsettledChunks(record);
  if ((now | chunks) == now && UnsettledInThisBoot(record)) return;
  std::memset(record.header->bootId, 0, sizeof record.header->bootId);
  BootId().copy(record.header->bootId, sizeof record.header->bootId - 1);
  __atomic_store_n(&record.header->unsettled, now | chunks, __ATOMIC_RELEASE);
  msync(record.header, HeaderSize, MS_SYNC);
}

void ClearUnsettled(const RecordFile& record) {
  __atomic_store_n(&record.header->unsettled, 0, __ATOMIC_RELEASE);
}

int64_t RecordStamp(const RecordFile& record) {
  return __atomic_load_n(&record.header->memoryStamp, __ATOMIC_ACQUIRE);
}

void SetRecordStamp(const RecordFile& record, int64_t stamp) {
  __atomic_store_n(&record.header->memoryStamp, stamp, __ATOMIC_RELEASE);
}

int32_t RecordWriter(const RecordFile& record) {
  return __atomic_load_n(&record.header->writerPid, __ATOMIC_ACQUIRE);
}

void SetRecordWriter(const RecordFile& record, bool writing) {
  __atomic_store_n(&record.header->writerPid, writing ? static_cast<int32_t>(getpid()) : 0,
                   __ATOMIC_RELEASE);
}

uint64_t RecordChanges(const RecordFile& record) {
  return __atomic_load_n(&record.header->changes, __ATOMIC_ACQUIRE);
}

void CountRecordChange(const RecordFile& record) {
  __atomic_add_fetch(&record.header->changes, 1, __ATOMIC_RELEASE);
}

void SetRecordHolder(const RecordFile& record, const char* activity) {
  static const uint64_t start = ProcessStartTicks(getpid());
  std::strncpy(record.header->holderActivity, activity, sizeof record.header->holderActivity - 1);
  __atomic_store_n(&record.header->holderStart, start, __ATOMIC_RELAXED);
  __atomic_store_n(&record.header->holderPid, static_cast<int32_t>(getpid()), __ATOMIC_RELEASE);
}

void ClearRecordHolder(const RecordFile& record) {
  __atomic_store_n(&record.header->holderPid, 0, __ATOMIC_RELEASE);
}

std::string RecordHolder(const RecordFile& record) {
  int32_t pid = __atomic_load_n(&record.header->holderPid, __ATOMIC_ACQUIRE);
  // A holder killed in its operation left its name: once it has gone, and its process id with it
  // or to another process, whoever holds the emulator now is not named.
  if (pid <= 0 ||
      !ProcessLives(pid, __atomic_load_n(&record.header->holderStart, __ATOMIC_RELAXED))) {
    return "";
  }
  char activity[sizeof record.header->holderActivity];
  std::memcpy(activity, record.header->holderActivity, sizeof activity);
  activity[sizeof activity - 1] = '\0';
  return "kavlo (process " + std::to_string(pid) + ") is " + activity;
}

bool TryLockFile(int fd) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool WaitLockFile(int fd) {
  return flock(fd, LOCK_EX) == 0;
}

void UnlockFile(int fd) {
  flock(fd, LOCK_UN);
}

void EndOnRecordFault(const void* at) {
  for (const RecordFile* record : MappedRecords) {
    if (record == nullptr || record->header == nullptr) continue;
    auto* map = reinterpret_cast<const char*>(record->header);
    if (at < map || at >= map + RecordSize) continue;
    struct stat info {};
    char digits[24] = {};
    if (fstat(record->fd, &info) == 0) {
      std::to_chars(digits, digits + sizeof digits - 1, static_cast<long long>(info.st_size));
    }
    const char* parts[] = {"the record '", record->path.c_str(), "' was cut to ", digits,
                           " bytes by another program"};
    if (fstat(record->fd, &info) == 0 && info.st_size >= static_cast<off_t>(RecordSize)) {
      parts[2] = "' cannot be read or written (is its disk full?)";
      parts[3] = parts[4] = "";
    }
    FatalFailureInHandler(parts, std::size(parts));
  }
}

}  // namespace kavlo
