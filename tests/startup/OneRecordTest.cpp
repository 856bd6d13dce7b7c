// One record per emulator through the real binary: an image A is loaded, the emulator is written
// with B (A with a few bytes changed, which a probe of 32 addresses would miss) in another way -
// by another path to the memory file, another state folder, another user, or where the record
// cannot be kept - and then `A --update` by the first way must exit 0 with memory holding A. Where
// the record is shared, the update sends only the bytes B changed. Rows that need root (a mount
// namespace of the test's own, another user) are skipped without it.
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <thread>

#include "PtySession.h"
#include "RunKavlo.h"
#include "StandInPorts.h"
#include "TestWorld.h"
#include "platform/ports/RecordFile.h"

namespace kavlo::test {
namespace {

namespace fs = std::filesystem;

constexpr size_t ImageSize = 4096;
constexpr size_t Changed[] = {5, 1000, 2222, 4000};  // the addresses where B differs from A

bool IsRoot() {
  return geteuid() == 0;
}

// The test process's own mount namespace, once, so that its mounts are seen by the kavlo it runs
// and by nothing else on the machine.
bool OwnMountNamespace() {
  static bool own = IsRoot() && unshare(CLONE_NEWNS) == 0 &&
                    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return own;
}

struct World {
  TestWorld files{0};
  std::string dir = files.dir.string();
  std::string memory = dir + "/m.bin";
  std::string records = dir + "/records";
  std::string entry = "sim";  // or "parport0", the libieee1284 stand-in's port
  std::vector<uint8_t> a = RandomBytes(ImageSize, 91), b = a;
  std::vector<std::string> mounts;  // unmounted at the end

  World() {
    for (size_t at : Changed) b[at] = static_cast<uint8_t>(~b[at]);
    files.WriteFile("a.bin", a);
    files.WriteFile("b.bin", b);
    fs::create_directories(records);
  }
  ~World() {
    for (auto m = mounts.rbegin(); m != mounts.rend(); ++m) umount2(m->c_str(), MNT_DETACH);
  }
  std::string Memory() const { return entry == "sim" ? memory : StandInMemoryPath(dir, 0); }
  // The first way: the memory file by its own path, the test's state and record folders.
  std::vector<std::string> Env(const std::string& memoryPath = "") const {
    std::string ports =
        entry == "sim" ? "sim:" + (memoryPath.empty() ? memory : memoryPath) : entry;
    return {"KAVLO_PORTS=" + ports,        "XDG_STATE_HOME=" + dir + "/state",
            "KAVLO_RECORD_DIR=" + records, "LD_PRELOAD=" + ReachableCopy(KAVLO_STANDIN),
            "STANDIN_DIR=" + dir,          "ASAN_OPTIONS=verify_asan_link_order=0"};
  }
  Outcome Run(const std::vector<std::string>& args, const std::vector<std::string>& env,
              const std::vector<std::string>& prefix = {}) const {
    return RunKavlo(args, env, dir, false, prefix);
  }
  bool Mount(const std::string& source, const std::string& target, const char* type,
             unsigned long flags, const char* options) {
    fs::create_directories(target);
    if (mount(source.c_str(), target.c_str(), type, flags, options) != 0) return false;
    mounts.push_back(target);
    return true;
  }
  // The record folder as the install makes it: group lp, set-group-ID, for the group to write.
  void RecordsForLp() const {
    fs::permissions(dir, fs::perms::all);
    if (chown(records.c_str(), 0, getgrnam("lp")->gr_gid) != 0) ADD_FAILURE() << records;
    chmod(records.c_str(), 02775);
  }
  // What else the other user needs of the test's folder: to write the memory file (and the
  // stand-in's files), as one of the group lp.
  void MemoryForLp() const {
    gid_t lp = getgrnam("lp")->gr_gid;
    for (const auto& file : fs::directory_iterator(dir)) {
      if (file.is_directory()) continue;
      if (chown(file.path().c_str(), 0, lp) != 0) ADD_FAILURE() << file.path();
      chmod(file.path().c_str(), 0664);
    }
  }
  // As the user nobody, in the group lp.
  static std::vector<std::string> AsAnotherUser() {
    return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
            "--groups=" + std::to_string(getgrnam("lp")->gr_gid), "--"};
  }
};

// Whether the user nobody can run the kavlo under test at all: its copy that every user reaches,
// as the build may be in a folder only root can enter.
bool AnotherUserRunsKavlo() {
  if (!IsRoot() || getgrnam("lp") == nullptr || access("/usr/bin/setpriv", X_OK) != 0) return false;
  std::string command =
      "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups -- test -x " + KavloForAnyUser();
  return std::system(command.c_str()) == 0;
}

enum class Needs { Nothing, MountNamespace, AnotherUser };

struct Row {
  const char* name;
  Needs needs;
  bool realPortToo;  // the row is also run on the stand-in's port
  bool shared;       // one record for both ways: the update sends the changed bytes alone
  // Loads B in the row's way; expects what that load says.
  std::function<void(World&)> loadB;
  // Before A is loaded, when the row's way is that of every load.
  std::function<void(World&)> prepare = nullptr;
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

void ExpectLoads(const Outcome& o) {
  EXPECT_EQ(o.code, 0) << o.err;
}

// The load went through and said in one line that no record is kept, with a reason.
void ExpectLoadsWithoutRecord(const Outcome& o) {
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err.rfind("kavlo: no record of the emulator is kept (", 0), 0u) << o.err;
  EXPECT_EQ(o.err.find("()"), std::string::npos) << o.err;
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
}

const Row Rows[] = {
    {"HardLink", Needs::Nothing, false, true,
     [](World& w) {
       fs::create_directories(w.dir + "/elsewhere");
       fs::create_hard_link(w.memory, w.dir + "/elsewhere/m2.bin");
       ExpectLoads(w.Run({"b.bin"}, w.Env(w.dir + "/elsewhere/m2.bin")));
     }},
    {"BindMount", Needs::MountNamespace, false, true,
     [](World& w) {
       ASSERT_TRUE(w.Mount(w.dir, w.dir + "/../" + fs::path(w.dir).filename().string() + "-bound",
                           nullptr, MS_BIND, nullptr));
       ExpectLoads(w.Run({"b.bin"}, w.Env(w.mounts.back() + "/m.bin")));
     }},
    {"AnotherStateFolder", Needs::Nothing, true, true,
     [](World& w) {
       std::vector<std::string> env = w.Env();
       env.push_back("XDG_STATE_HOME=" + w.dir + "/other-state");
       ExpectLoads(w.Run({"b.bin"}, env));
     }},
    {"ARelativeStateFolder", Needs::Nothing, true, true,
     [](World& w) {
       std::vector<std::string> env = w.Env();
       env.push_back("XDG_STATE_HOME=relative/state");
       env.push_back("HOME=" + w.dir + "/home");
       ExpectLoads(w.Run({"b.bin"}, env));
     }},
    {"AnotherUser", Needs::AnotherUser, true, true,
     [](World& w) {
       w.MemoryForLp();
       // The record root made is the other user's to write: kept, not replaced.
       auto record = [&] {
         struct stat info {};
         for (const auto& file : fs::directory_iterator(w.records)) {
           if (file.path().extension() != ".lock") stat(file.path().c_str(), &info);
         }
         return info.st_ino;
       };
       ino_t before = record();
       ExpectLoads(w.Run({"b.bin"}, w.Env(), World::AsAnotherUser()));
       EXPECT_EQ(record(), before);
     },
     [](const World& w) { w.RecordsForLp(); }},
    {"ARecordOfMode000", Needs::AnotherUser, true, false,
     [](World& w) {
       w.MemoryForLp();
       for (const auto& file : fs::directory_iterator(w.records)) chmod(file.path().c_str(), 0);
       ExpectLoads(w.Run({"b.bin"}, w.Env(), World::AsAnotherUser()));
     },
     [](const World& w) { w.RecordsForLp(); }},
    {"AReadOnlyRecordFolder", Needs::MountNamespace, false, false,
     [](World& w) {
       ASSERT_TRUE(w.Mount(w.records, w.records, nullptr, MS_BIND, nullptr));
       ASSERT_EQ(
           mount(nullptr, w.records.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr),
           0);
       ExpectLoadsWithoutRecord(w.Run({"b.bin"}, w.Env()));
       umount2(w.records.c_str(), MNT_DETACH);
       w.mounts.pop_back();
     }},
    {"AFullRecordFolder", Needs::MountNamespace, true, false,
     [](World& w) { ExpectLoadsWithoutRecord(w.Run({"b.bin"}, w.Env())); },
     [](World& w) {
       // A record folder of 64 KiB, too small for a record: every load goes without one.
       std::string full = w.dir + "/full";
       ASSERT_TRUE(w.Mount("tmpfs", full, "tmpfs", 0, "size=64k"));
       w.records = full;
     }},
};

struct OneRecord : ::testing::TestWithParam<std::tuple<Row, std::string>> {};

TEST_P(OneRecord, AnUpdateAfterAWriteAnotherWayLeavesMemoryAsTheFile) {
  const auto& [row, entry] = GetParam();
  if (row.needs == Needs::MountNamespace && !OwnMountNamespace()) GTEST_SKIP() << "not root";
  if (row.needs == Needs::AnotherUser && !AnotherUserRunsKavlo()) {
    GTEST_SKIP() << "not root, or the user nobody cannot run " << KavloForAnyUser();
  }
  World w;
  w.entry = entry;
  if (row.prepare != nullptr) row.prepare(w);
  if (HasFatalFailure()) return;
  ASSERT_EQ(w.Run({"a.bin"}, w.Env()).code, 0);
  row.loadB(w);
  if (HasFatalFailure()) return;
  std::vector<uint8_t> held = TestWorld::ReadFile(w.Memory());
  ASSERT_TRUE(std::equal(w.b.begin(), w.b.end(), held.begin())) << "B was not loaded";
  Outcome o = w.Run({"a.bin", "--update"}, w.Env());
  EXPECT_EQ(o.code, 0) << o.err;
  held = TestWorld::ReadFile(w.Memory());
  EXPECT_TRUE(std::equal(w.a.begin(), w.a.end(), held.begin())) << o.out << o.err;
  if (row.shared) {
    EXPECT_EQ(o.err, "");
    EXPECT_NE(o.out.find(" 4 bytes sent, 4092 already held\n"), std::string::npos) << o.out;
  }
}

std::vector<std::tuple<Row, std::string>> Cases() {
  std::vector<std::tuple<Row, std::string>> cases;
  for (const Row& row : Rows) {
    cases.emplace_back(row, "sim");
    if (row.realPortToo) cases.emplace_back(row, "parport0");
  }
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Row, std::string>>& param) {
  return std::string(std::get<0>(param.param).name) +
         (std::get<1>(param.param) == "sim" ? "" : "OnARealPort");
}

INSTANTIATE_TEST_SUITE_P(Ways, OneRecord, ::testing::ValuesIn(Cases()), CaseName);

// A watch whose record is removed, and made anew by a load of B: its next reload opens the new
// record, probes it and writes what differs from B, on the simulator and on a real port (where no
// change time of a memory file tells).
TEST(OneRecord, AWatchWhoseRecordIsRemovedOpensTheNewOne) {
  for (std::string entry : {"sim", "parport0"}) {
    SCOPED_TRACE(entry);
    World w;
    w.entry = entry;
    std::vector<std::string> env = w.Env();
    env.push_back("KAVLO_WATCH_SETTLE=0");
    std::string path = w.dir + "/a.bin";
    PtySession watch({path, "--watch"}, env);
    ASSERT_TRUE(watch.WaitForTextOnAnyRow("kavlo: watching " + path));
    for (const auto& file : fs::directory_iterator(w.records)) fs::remove(file.path());
    ExpectLoads(w.Run({"b.bin"}, w.Env()));
    w.files.ReplaceFile("a.bin", w.a);
    EXPECT_TRUE(watch.WaitForTextOnAnyRow("  Complete: 4 bytes written, 4092 unchanged, "));
    watch.Signal(SIGINT);
    EXPECT_EQ(watch.WaitForExit(), 0);
    std::vector<uint8_t> held = TestWorld::ReadFile(w.Memory());
    EXPECT_TRUE(std::equal(w.a.begin(), w.a.end(), held.begin()));
    Outcome o = w.Run({"a.bin", "--update"}, w.Env());
    EXPECT_EQ(o.code, 0);
    EXPECT_NE(o.out.find(" 0 bytes sent, 4096 already held\n"), std::string::npos) << o.out;
  }
}

// The record cut short by another program while a load runs: the load ends with the reason, as
// for a memory file cut short, not with a bus error; the next load makes the record anew.
TEST(OneRecord, ARecordCutShortUnderALoadEndsItWithTheReason) {
  World w;
  std::vector<std::string> slow = w.Env();
  slow.push_back("KAVLO_PORTS=sim:" + w.memory + "@20us");  // about 3 ms a byte
  ASSERT_EQ(w.Run({"a.bin"}, w.Env()).code, 0);
  std::string record;
  for (const auto& file : fs::directory_iterator(w.records)) record = file.path().string();
  std::vector<uint8_t> c(256);
  for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<uint8_t>(~w.a[i]);
  w.files.WriteFile("c.bin", c);
  Outcome cut;
  std::thread load([&] { cut = w.Run({"c.bin"}, slow); });
  // Once its first byte is in memory, the load is under way.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (TestWorld::ReadFile(w.memory)[0] != c[0] && std::chrono::steady_clock::now() < end) {
    std::this_thread::yield();
  }
  EXPECT_EQ(truncate(record.c_str(), 100), 0);
  load.join();
  EXPECT_EQ(cut.code, 1);
  EXPECT_NE(
      cut.err.find("kavlo: the record '" + record + "' was cut to 100 bytes by another program\n"),
      std::string::npos)
      << cut.err;
  Outcome o = w.Run({"b.bin"}, w.Env());
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(fs::file_size(record), 4096u + 2 * 0x20000u);
}

// The number of unsettled chunks of the simulator's record in w's record folder.
uint32_t Unsettled(const World& w) {
  RecordFile record;
  if (!OpenRecordFile(record, w.records, MemoryIdentity(w.memory)).empty()) return ~0u;
  uint32_t chunks = UnsettledChunks(record);
  CloseRecordFile(record);
  return chunks;
}

// A load marks unsettled only the chunks of 4 KiB it writes, the wrap past 1FFFF included: what
// the machine going down part way could leave unknown, and the entries made ready to write.
TEST(OneRecord, ALoadMarksUnsettledOnlyTheChunksItWrites) {
  struct Case {
    std::string file, text;
    std::vector<std::string> args;
    uint32_t chunks;
  };
  std::vector<Case> cases = {
      {"small.bin", std::string(16, 'x'), {"5FF8"}, 0b11u << 5},
      {"wrap.bin", std::string(32, 'x'), {"1FFF0"}, 1u | 1u << 31},
      {"odd.bin", std::string(64, 'x'), {"-o", "1FFF0"}, 1u | 1u << 31},
      {"two.hex",
       ":0100100011DE\n:020000040001F9\n:0100200022BD\n:00000001FF\n",
       {},
       1u | 1u << 16},
      {"high.s28", "S20501FFFEAA52\n", {"-s", "2"}, 1u},
  };
  for (const Case& c : cases) {
    World w;
    w.files.WriteFile(c.file, c.text);
    std::vector<std::string> args = {c.file};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome o = w.Run(args, w.Env());
    EXPECT_EQ(o.code, 0) << c.file << o.err;
    EXPECT_EQ(Unsettled(w), c.chunks) << c.file;
  }
}

// A load leaves what it marked unsettled (in this boot the entries hold); a watch settles the
// record while it waits, so that it outlasts a crash of the machine.
TEST(OneRecord, AWatchSettlesTheRecordWhileItWaits) {
  World w;
  ASSERT_EQ(w.Run({"b.bin"}, w.Env()).code, 0);
  EXPECT_NE(Unsettled(w), 0u);
  PtySession watch({w.dir + "/a.bin", "--watch"}, w.Env());
  ASSERT_TRUE(watch.WaitForTextOnAnyRow("kavlo: watching "));
  EXPECT_EQ(Unsettled(w), 0u);
  watch.Signal(SIGINT);
  EXPECT_EQ(watch.WaitForExit(), 0);
}

// Replaces, in the first page of the file at path, the bytes from with to; whether they were there.
bool ReplaceInHeader(const std::string& path, const std::string& from, const std::string& to) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  std::string page(4096, '\0');
  file.read(page.data(), static_cast<std::streamsize>(page.size()));
  size_t at = page.find(from);
  if (at == std::string::npos) return false;
  file.seekp(static_cast<std::streamoff>(at));
  file.write(to.data(), static_cast<std::streamsize>(to.size()));
  return file.good();
}

// The memory file's change time, as the record keeps it.
std::string ChangeStamp(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  int64_t stamp = int64_t{info.st_ctim.tv_sec} * 1000000000 + info.st_ctim.tv_nsec;
  return std::string(reinterpret_cast<const char*>(&stamp), sizeof stamp);
}

// A crash of the machine after a load: memory lost one of its writes (the simulated emulator's
// page never reached the disk), and the record, whose chunks the load left unsettled, is from
// the boot before. The update forgets those chunks and writes them again. In this boot the same
// record, the memory file rewritten as it was, is trusted.
TEST(OneRecord, ChunksLeftUnsettledInAnotherBootAreWrittenAgain) {
  std::ifstream bootFile("/proc/sys/kernel/random/boot_id");
  std::string boot;
  std::getline(bootFile, boot);
  if (boot.empty()) GTEST_SKIP() << "the kernel names no boot";
  for (bool anotherBoot : {false, true}) {
    SCOPED_TRACE(anotherBoot ? "another boot" : "this boot");
    World w;
    ASSERT_EQ(w.Run({"a.bin"}, w.Env()).code, 0);
    ASSERT_NE(Unsettled(w), 0u);
    std::string record;
    for (const auto& file : fs::directory_iterator(w.records)) record = file.path().string();
    std::string stamp = ChangeStamp(w.memory);
    {
      std::fstream memory(w.memory, std::ios::in | std::ios::out | std::ios::binary);
      memory.seekp(Changed[1]);
      memory.put(static_cast<char>(anotherBoot ? w.b[Changed[1]] : w.a[Changed[1]]));
    }
    ASSERT_TRUE(ReplaceInHeader(record, stamp, ChangeStamp(w.memory)));
    std::string other = boot;
    other[0] = other[0] == '0' ? '1' : '0';
    if (anotherBoot) {
      ASSERT_TRUE(ReplaceInHeader(record, boot, other));
    }
    Outcome o = w.Run({"a.bin", "--update"}, w.Env());
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find(anotherBoot ? " 4096 bytes sent, 0 already held\n"
                                     : " 0 bytes sent, 4096 already held\n"),
              std::string::npos)
        << o.out;
    std::vector<uint8_t> held = TestWorld::ReadFile(w.memory);
    EXPECT_TRUE(std::equal(w.a.begin(), w.a.end(), held.begin()));
  }
}

// Whether memory holds value at address within 10 s.
bool MemoryComesToHold(const World& w, uint32_t address, uint8_t value) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (TestWorld::ReadFile(w.memory)[address] != value) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

// The ways of a menu program without the record.
struct Editor {
  const char* name;
  bool ownRecord;    // a record of its own, as another user's kavlo run from build/ keeps
  bool anotherUser;  // run by a user who may write the memory file but does not own it
};

// Edits memory in the menu program the editor's way, each edit followed by an update with the
// record.
void EditWithout(const Editor& editor) {
  World w;
  ASSERT_EQ(w.Run({"a.bin"}, w.Env()).code, 0);
  std::vector<std::string> noRecord = w.Env();
  noRecord.push_back("KAVLO_RECORD_DIR=" + (editor.ownRecord
                                                ? w.dir + "/records2"
                                                : std::string("/proc/no-record-here")));
  std::vector<std::string> prefix;
  if (editor.anotherUser) {
    w.RecordsForLp();
    w.MemoryForLp();
    // The copy every user reaches runs in place of the build's kavlo, which is the shell's $0.
    prefix = World::AsAnotherUser();
    prefix.insert(prefix.end(), {"/bin/sh", "-c", "exec '" + KavloForAnyUser() + "' \"$@\""});
  }
  PtySession menu({}, noRecord, 25, 80, nullptr, false, prefix);
  ASSERT_TRUE(menu.WaitForText(3, "Help"));
  menu.Send("\x1b[C\x1b[C\r");  // Edit
  ASSERT_TRUE(menu.WaitForText(24, "Alt-A"));
  for (uint32_t address : {0u, 1u}) {
    SCOPED_TRACE(address);
    uint8_t value = static_cast<uint8_t>(~w.a[address]);
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", value);
    menu.Send(digits);
    ASSERT_TRUE(MemoryComesToHold(w, address, value));
    Outcome o = w.Run({"a.bin", "--update"}, w.Env());
    EXPECT_EQ(o.code, 0);
    std::vector<uint8_t> held = TestWorld::ReadFile(w.memory);
    EXPECT_TRUE(std::equal(w.a.begin(), w.a.end(), held.begin())) << o.out << o.err;
  }
  menu.Send("\x1b");
}

// The menu program without the record (none at all, a record of its own, or none and run by
// another user) edits the emulator twice, each time after an update with the record: each edit
// moves the memory file's change time, also the second, which goes into a page its mapping has
// written already, and the update after it loads whole.
TEST(OneRecord, EditsMadeWithoutTheRecordAreSeenByIt) {
  for (const Editor& editor :
       {Editor{"no record", false, false}, Editor{"a record of its own", true, false},
        Editor{"another user, no record", false, true}}) {
    SCOPED_TRACE(editor.name);
    if (editor.anotherUser && !AnotherUserRunsKavlo()) continue;  // not root, as the rows above
    EditWithout(editor);
  }
}

// Without the machine's folder (kavlo not installed) and without KAVLO_RECORD_DIR, the records
// are the user's, in the state folder beside the default memory file.
TEST(OneRecord, WithoutTheMachinesFolderTheRecordIsInTheStateFolder) {
  if (fs::exists("/var/lib/kavlo")) GTEST_SKIP() << "this machine has the install's folder";
  World w;
  std::vector<std::string> env = w.Env();
  env.push_back("KAVLO_RECORD_DIR");  // removed
  ASSERT_EQ(w.Run({"a.bin"}, env).code, 0);
  size_t records = 0;
  for (const auto& file : fs::directory_iterator(w.dir + "/state/kavlo")) {
    records += file.path().filename().string().rfind("record-", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(records, 1u);
  Outcome o = w.Run({"a.bin", "--update"}, env);
  EXPECT_NE(o.out.find(" 0 bytes sent, 4096 already held\n"), std::string::npos) << o.out;
}

}  // namespace
}  // namespace kavlo::test
