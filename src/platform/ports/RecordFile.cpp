#include "platform/ports/RecordFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/base/Formatted.h"
#include "platform/base/Signals.h"
#include "platform/files/Folders.h"
#include "platform/ports/SimulatedEmulator.h"

namespace kavlo {

constexpr char RecordMagic[8] = {'K', 'A', 'V', 'L', 'O', 'R', 'E', 'C'};
constexpr uint32_t RecordVersion = 1;
constexpr size_t HeaderSize = 4096;  // a page, so that the entries start on one

struct RecordHeader {
  char magic[8];
  uint32_t version;
  uint32_t addresses;
  uint64_t changes;
  int32_t holderPid;
  char holderActivity[28];
  char identity[HeaderSize - 56];  // whose record this is, so that a clash of names is seen
};
static_assert(sizeof(RecordHeader) == HeaderSize);

namespace {

constexpr size_t RecordSize = HeaderSize + 2 * size_t{RecordAddresses};

// The file's name: a hash of the identity, which may be a long path.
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

std::string Failed(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// A complete record that knows nothing, under a name of its own beside path, then given path's
// name in one step: no process ever maps a record half made. replace gives it the name even when
// another file has it.
std::string MakeRecord(const std::string& path, const std::string& identity, bool replace) {
  std::string temp = path + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return Failed("cannot create '" + temp + "'");
  // A file size limit refuses the record, which is then not kept; its signal ends nothing.
  struct sigaction fileSize {};
  SetSignalHandler(SIGXFSZ, SIG_IGN, &fileSize);
  static RecordHeader header;
  header = RecordHeader{};
  std::memcpy(header.magic, RecordMagic, sizeof RecordMagic);
  header.version = RecordVersion;
  header.addresses = RecordAddresses;
  identity.copy(header.identity, sizeof header.identity - 1);
  bool made = ftruncate(fd, static_cast<off_t>(RecordSize)) == 0 &&
              pwrite(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
              fdatasync(fd) == 0;
  std::string why = made ? "" : Failed("cannot write '" + temp + "'");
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
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0755);  // the whole path last
    if (slash == std::string::npos) return;
  }
}

// Maps the record at path when it is one of identity's and still has that name; "" and no
// mapping when it is not.
std::string MapRecord(RecordFile& record, const std::string& path, const std::string& identity) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? "" : Failed("cannot open '" + path + "'");
  struct stat info {
  }, named{};
  void* map = MAP_FAILED;
  if (fstat(fd, &info) == 0 && info.st_size == static_cast<off_t>(RecordSize) &&
      stat(path.c_str(), &named) == 0 && named.st_ino == info.st_ino) {
    map = mmap(nullptr, RecordSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  if (map != MAP_FAILED && !IsRecordOf(*static_cast<RecordHeader*>(map), identity)) {
    munmap(map, RecordSize);
    map = MAP_FAILED;
  }
  if (map == MAP_FAILED) {
    close(fd);
    return "";
  }
  record.fd = fd;
  record.header = static_cast<RecordHeader*>(map);
  record.entries = reinterpret_cast<uint16_t*>(static_cast<char*>(map) + HeaderSize);
  return "";
}

}  // namespace

std::string RecordFolder() {
  std::string error;
  std::string memory = DefaultEmulatorPath(error);
  return memory.empty() ? "" : FolderOfPath(memory);
}

std::string OpenRecordFile(RecordFile& record, const std::string& folder,
                           const std::string& identity) {
  record = RecordFile{};
  MakeFolders(folder);
  std::string path = folder + "/" + RecordName(identity);
  // Made anew when missing or no record of identity's; another process may do the same meanwhile.
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (std::string why = MapRecord(record, path, identity); !why.empty()) return why;
    if (record.fd >= 0) return "";
    bool exists = access(path.c_str(), F_OK) == 0;
    if (std::string why = MakeRecord(path, identity, exists); !why.empty()) return why;
  }
  return "the record '" + path + "' keeps changing while it is opened";
}

void CloseRecordFile(RecordFile& record) {
  if (record.header != nullptr) munmap(record.header, RecordSize);
  if (record.fd >= 0) close(record.fd);
  record = RecordFile{};
}

uint16_t LoadEntry(const RecordFile& record, uint32_t address) {
  return __atomic_load_n(&record.entries[address], __ATOMIC_RELAXED);
}

void StoreEntry(const RecordFile& record, uint32_t address, uint16_t entry) {
  __atomic_store_n(&record.entries[address], entry, __ATOMIC_RELAXED);
}

void SyncRecordEntries(const RecordFile& record, uint32_t first, uint32_t count) {
  // From the page that holds the first entry: the header is a page, and so the entries start on
  // one.
  constexpr uint32_t EntriesPerPage = 4096 / sizeof(uint16_t);
  uint32_t from = first - first % EntriesPerPage;
  msync(record.entries + from, (first + count - from) * sizeof(uint16_t), MS_SYNC);
}

uint64_t RecordChanges(const RecordFile& record) {
  return __atomic_load_n(&record.header->changes, __ATOMIC_ACQUIRE);
}

void CountRecordChange(const RecordFile& record) {
  __atomic_add_fetch(&record.header->changes, 1, __ATOMIC_RELEASE);
}

void SetRecordHolder(const RecordFile& record, const char* activity) {
  std::strncpy(record.header->holderActivity, activity, sizeof record.header->holderActivity - 1);
  __atomic_store_n(&record.header->holderPid, static_cast<int32_t>(getpid()), __ATOMIC_RELEASE);
}

void ClearRecordHolder(const RecordFile& record) {
  __atomic_store_n(&record.header->holderPid, 0, __ATOMIC_RELEASE);
}

std::string RecordHolder(const RecordFile& record) {
  int32_t pid = __atomic_load_n(&record.header->holderPid, __ATOMIC_ACQUIRE);
  if (pid <= 0) return "";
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

}  // namespace kavlo
