// A file whose close fails: a file system served from the test itself (through /dev/fuse, in a
// mount namespace of the test's own, so that nothing of it is seen outside or outlives it) holds
// one file, which reads as usual and whose every close reports an I/O error, as a network file
// system reports a late one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fuse.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "RunKavlo.h"
#include "TestWorld.h"

namespace kavlo::test {
namespace {

constexpr uint64_t FileNode = 2;  // the root is node 1

class FailingCloseFs {
 public:
  // Serves the file name with content in folder; mounted is false where that cannot be done.
  FailingCloseFs(const std::string& folder, std::string name, std::string content)
      : folder_(folder), name_(std::move(name)), content_(std::move(content)) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return;
    device_ = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device_ < 0) return;
    std::string options = "fd=" + std::to_string(device_) + ",rootmode=40000,user_id=0,group_id=0";
    if (mount("kavlo-test", folder.c_str(), "fuse", MS_NOSUID | MS_NODEV | MS_RDONLY,
              options.c_str()) != 0) {
      return;
    }
    mounted = true;
    server_ = std::thread([this] { Serve(); });
  }
  ~FailingCloseFs() {
    if (mounted) umount2(folder_.c_str(), MNT_DETACH);
    if (device_ >= 0) close(device_);
    if (server_.joinable()) server_.join();
  }
  bool mounted = false;

 private:
  void Reply(const fuse_in_header& in, int error, const void* body = nullptr, size_t size = 0) {
    std::vector<char> out(sizeof(fuse_out_header) + size);
    fuse_out_header header{static_cast<uint32_t>(out.size()), error, in.unique};
    std::memcpy(out.data(), &header, sizeof header);
    if (size > 0) std::memcpy(out.data() + sizeof header, body, size);
    [[maybe_unused]] ssize_t n = write(device_, out.data(), out.size());
  }
  fuse_attr Attributes(uint64_t node) const {
    fuse_attr attr{};
    attr.ino = node;
    attr.mode = node == FileNode ? S_IFREG | 0644 : S_IFDIR | 0755;
    attr.size = node == FileNode ? content_.size() : 0;
    attr.nlink = 1;
    attr.blksize = 4096;
    return attr;
  }
  void Serve() {
    std::vector<char> buffer(FUSE_MIN_READ_BUFFER + (1 << 17));
    while (true) {
      ssize_t n = read(device_, buffer.data(), buffer.size());
      if (n < 0 && (errno == EINTR || errno == ENOENT)) continue;
      if (n < static_cast<ssize_t>(sizeof(fuse_in_header))) return;  // unmounted
      fuse_in_header in{};
      std::memcpy(&in, buffer.data(), sizeof in);
      Answer(in, buffer.data() + sizeof in);
    }
  }
  void Answer(const fuse_in_header& in, const char* body) {
    switch (in.opcode) {
      case FUSE_INIT: {
        fuse_init_out init{};
        init.major = FUSE_KERNEL_VERSION;
        init.minor = FUSE_KERNEL_MINOR_VERSION;
        init.max_write = 4096;
        return Reply(in, 0, &init, sizeof init);
      }
      case FUSE_LOOKUP: {
        if (in.nodeid != FUSE_ROOT_ID || name_ != body) return Reply(in, -ENOENT);
        fuse_entry_out entry{};
        entry.nodeid = FileNode;
        entry.attr = Attributes(FileNode);
        return Reply(in, 0, &entry, sizeof entry);
      }
      case FUSE_GETATTR: {
        fuse_attr_out attr{};
        attr.attr = Attributes(in.nodeid);
        return Reply(in, 0, &attr, sizeof attr);
      }
      case FUSE_OPEN: {
        fuse_open_out open{};
        return Reply(in, 0, &open, sizeof open);
      }
      case FUSE_READ: {
        fuse_read_in read{};
        std::memcpy(&read, body, sizeof read);
        size_t from = std::min<size_t>(read.offset, content_.size());
        size_t size = std::min<size_t>(read.size, content_.size() - from);
        return Reply(in, 0, content_.data() + from, size);
      }
      case FUSE_FLUSH:
        return Reply(in, -EIO);  // what close reports
      case FUSE_RELEASE:
      case FUSE_RELEASEDIR:
        return Reply(in, 0);
      case FUSE_FORGET:
      case FUSE_BATCH_FORGET:
        return;  // no answer is awaited
      default:
        return Reply(in, -ENOSYS);
    }
  }

  std::string folder_, name_, content_;
  int device_ = -1;
  std::thread server_;
};

// The close of a loaded file is its last word on it: a failure there ends the load as an error.
TEST(FailingClose, ALoadWhoseFileFailsToCloseIsAnError) {
  TestWorld world(0);
  std::string memory = (world.dir / "memory.bin").string();
  std::filesystem::create_directory(world.dir / "fs");
  FailingCloseFs fs((world.dir / "fs").string(), "image.bin", std::string(16, 'Z'));
  if (!fs.mounted) GTEST_SKIP() << "no file system of the test's own can be mounted here";
  Outcome o = RunKavlo({(world.dir / "fs" / "image.bin").string()}, {"KAVLO_PORTS=sim:" + memory});
  EXPECT_EQ(o.code, 101);
  EXPECT_EQ(o.err, "kavlo: I/O error 101 (disk write error)\n");
  EXPECT_TRUE(o.out.ends_with("\n Loading...\n")) << o.out;
}

}  // namespace
}  // namespace kavlo::test
