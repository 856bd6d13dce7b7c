// The File menu and its dialogs with scripted keys, real files in a temporary directory and
// the simulated emulator.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "TestWorld.h"
#include "app/FileCommands.h"
#include "app/FillDialog.h"
#include "app/LoadDialog.h"
#include "app/MainScreen.h"
#include "app/MemoryView.h"
#include "app/MenuLists.h"
#include "app/SaveDialog.h"
#include "app/ScreenLayout.h"
#include "app/Session.h"
#include "app/ViewState.h"
#include "loaders/Settings.h"
#include "platform/dos/Console.h"

namespace kavlo::test {
namespace {

using namespace key;

// The simulated emulator, noting the spinner cell each time a byte is written.
struct SpinnerWatch : PortBackend {
  SimulatedEmulator& device;
  int bytes = 0;
  std::string seen;  // "index:character " for every change
  uint8_t last = ' ';
  explicit SpinnerWatch(SimulatedEmulator& d) : device(d) {}
  void Out(uint16_t reg, uint8_t value) override {
    if (reg == 2 && value == 0x04) {
      uint8_t now = TestWorld::Cell(53, 12).character;  // right after "Data     : 55 ... "
      if (now != last) seen += std::to_string(bytes) + ":" + static_cast<char>(now) + " ";
      last = now;
      ++bytes;
    }
    device.Out(reg, value);
  }
  uint8_t In(uint16_t reg) override { return device.In(reg); }
};

// What the terminal is shown of the spinner cell: the count of bytes written at each change.
struct ShownSpinner : ScreenPresenter {
  const SpinnerWatch& watch;
  std::string seen;
  uint8_t last = ' ';
  explicit ShownSpinner(const SpinnerWatch& w) : watch(w) {}
  void Present(const TextScreen& screen) override {
    uint8_t now = screen.cells[11 * ScreenColumns + 52].character;
    if (now != last) seen += std::to_string(watch.bytes) + ":" + static_cast<char>(now) + " ";
    last = now;
  }
  void Bell() override {}
};

struct FileMenu : ::testing::Test {
  TestWorld world{1};
  BellCounter bells;
  std::filesystem::path home = std::filesystem::current_path();
  void SetUp() override {
    std::filesystem::current_path(world.dir);  // short names: the Save dialog takes 30 characters
    for (int a = 0; a < 0x20000; ++a) world.Memory()[a] = static_cast<uint8_t>(a ^ (a >> 8));
    SetWindow(WorkWindow);
    TextAttr = 0x1E;
  }
  void TearDown() override { std::filesystem::current_path(home); }
  std::string Path(const std::string& name) { return name; }
  static std::string Text(int row, int column, size_t length) {
    return TestWorld::Row(row).substr(static_cast<size_t>(column - 1), length);
  }
};

TEST_F(FileMenu, FillWritesTheRangeWithTheSpinner) {
  SpinnerWatch watch(TestWorld::Device());
  TestWorld::Attach(watch);
  ShownSpinner shown(watch);
  SetScreenPresenter(&shown);
  world.Type("100\r5ff\r55\r").Press(Esc);
  FillDialog();
  SetScreenPresenter(&bells);
  // Each character reaches the terminal as it is written, not when a clock says so.
  EXPECT_EQ(shown.seen, "127:- 255:/ 383:| 511:\\ 640:- 768:/ 896:| 1024:\\ 1153:- 1280:  ");
  for (int a = 0x100; a <= 0x5FF; ++a) ASSERT_EQ(world.Memory()[a], 0x55) << a;
  EXPECT_NE(world.Memory()[0xFF], 0x55);
  EXPECT_NE(world.Memory()[0x600], 0x55);
  EXPECT_EQ(CurrentAddress, 0x100);
  EXPECT_TRUE(RefreshView);
  EXPECT_EQ(watch.seen, "127:- 255:/ 383:| 511:\\ 640:- 768:/ 896:| 1024:\\ 1153:- ");
  world.Type("0\r480\r\r").Press(Esc);  // empty data fills 00
  FillDialog();
  EXPECT_EQ(world.Memory()[0x480], 0);
  EXPECT_EQ(world.Memory()[0x481], 0x55);
}

TEST_F(FileMenu, FillRangeChecks) {
  world.Type("0\r0\r7\r5\r5\r123\r").Press(Esc);  // one byte, no spinner; data of 2 digits
  FillDialog();
  EXPECT_EQ(world.Memory()[0], 0x07);
  EXPECT_EQ(world.Memory()[5], 0x12);
  EXPECT_EQ(world.Memory()[1], 0x01);
  EXPECT_EQ(Text(12, 53, 1), " ");
  bells.bells = 0;
  world.Type("1fff0\r20000\rAA\r").Press(Esc);  // end lowered to the top with one bell
  FillDialog();
  EXPECT_EQ(bells.bells, 1);
  EXPECT_EQ(world.Memory()[0x1FFFF], 0xAA);
  EXPECT_EQ(world.Memory()[0], 0x07);  // nothing wrapped round
  bells.bells = 0;
  world.Type("1fffe\r1ffff\rBB\r").Press(Esc);  // the top itself is no bell
  FillDialog();
  EXPECT_EQ(bells.bells, 0);
  EXPECT_EQ(world.Memory()[0x1FFFE], 0xBB);
  world.Type("1FF000\r1FF05\r77\r").Press(Esc);  // an address takes 5 characters: 1FF00
  FillDialog();
  EXPECT_EQ(world.Memory()[0x1FF00], 0x77);
  bells.bells = 0;
  world.Type("300\r200\r").Press(Down);  // range error: three bells, any key (an extended one too)
  EXPECT_THROW(FillDialog(), KeysExhausted);
  EXPECT_EQ(bells.bells, 3);
  EXPECT_EQ(Text(10, 35, 16), "Start Address : ");
  EXPECT_EQ(Text(11, 35, 16), "                ");  // the form asked again from the start
  world.keyboard.keys.clear();
  CurrentAddress = 0x4321;
  world.Type("300\r200\r").Press(Esc);  // Esc at the range error closes
  FillDialog();
  world.Type("400\r4ff\r").Press(Esc);  // Esc at the data prompt: nothing written
  FillDialog();
  EXPECT_EQ(world.Memory()[0x400], static_cast<uint8_t>(0x400 ^ 4));
  EXPECT_EQ(CurrentAddress, 0x4321);
}

TEST_F(FileMenu, FillBlanksTheFormForTheNextRange) {
  world.Type("100\r1ff\r55\r");  // filled; the form asks again
  EXPECT_THROW(FillDialog(), KeysExhausted);
  std::string label = "Start Address : ";
  for (int row = 10; row <= 12; ++row) {
    for (int x = 34; x <= 66; ++x) {
      bool onLabel = row == 10 && x >= 35 && x < 35 + static_cast<int>(label.size());
      uint8_t expected = onLabel ? label[static_cast<size_t>(x - 35)] : ' ';
      EXPECT_EQ(TestWorld::Cell(x, row), (ScreenCell{expected, 0x7E})) << x << "," << row;
    }
  }
  for (int x = 33; x <= 67; ++x) {  // the frame's bottom line stays
    EXPECT_EQ(TestWorld::Cell(x, 13).attribute, 0x7F) << x;
    EXPECT_NE(TestWorld::Cell(x, 13).character, ' ') << x;
  }
}

TEST_F(FileMenu, LoadDialogLoadsFileAfterFileAndReportsErrors) {
  world.WriteFile("rom.bin", std::vector<uint8_t>{1, 2, 3});
  world.WriteFile("Mixed.Case", std::vector<uint8_t>{9});
  world.Type(Path("rom.bin") + "\r200\r");  // loads, and asks for the next file
  world.Type(Path("nofile.bin") + "\r\r");  // not found: message and name, then the prompt again
  EXPECT_THROW(LoadFileDialog(), KeysExhausted);
  EXPECT_EQ(world.Memory()[0x200], 1);
  EXPECT_EQ(world.Memory()[0x202], 3);
  EXPECT_EQ(CurrentAddress, 0x200);
  EXPECT_EQ(Text(9, 46, 11), " LOAD FILE ");
  EXPECT_EQ(Text(10, 29, 15), " File Not Found");
  EXPECT_EQ(Text(11, 29, 5 + Path("nofile.bin").size()), "   \"" + Path("nofile.bin") + "\"");
  EXPECT_EQ(Text(12, 29, 12), " FILE NAME :");
  world.keyboard.keys.clear();
  world.Type(Path("Mixed.Case") + "\r\r\r");  // the name as typed: case counts
  LoadFileDialog();
  EXPECT_EQ(world.Memory()[0], 9);
  world.Type(Path("rom.bin") + "\r").Press(Esc);  // Esc at the address: nothing loaded
  world.Memory()[0] = 0;
  LoadFileDialog();
  EXPECT_EQ(world.Memory()[0], 0);
}

TEST_F(FileMenu, LoadDialogPromptsByFileTypeAndWaitsAfterABadRecord) {
  world.WriteFile("bad.hex", std::string(":0100100011DE\r\nnot a record\r\n"));
  FileType = IntelHexFileType;
  world.WriteFile("good.hex", std::string(":01002000558A\r\n"));
  bells.bells = 0;
  world.Type("good.hex\r0\r\r");  // a load that works ends with one bell
  LoadFileDialog();
  EXPECT_EQ(world.Memory()[0x20], 0x55);
  EXPECT_EQ(bells.bells, 1);
  world.Type(Path("bad.hex") + "\r0\r").Press(Right);  // any key, an extended one too
  world.Type(Path("nofile.hex") + "\r0\r");  // the bad record is forgotten: no prompt here
  EXPECT_THROW(LoadFileDialog(), KeysExhausted);
  EXPECT_EQ(world.Memory()[0x10], 0x11);
  EXPECT_EQ(Text(10, 29, 15), " File Not Found");  // cleared for the next file
  EXPECT_EQ(Text(12, 29, 12), " FILE NAME :");
  world.keyboard.keys.clear();
  world.Type(Path("bad.hex") + "\r0\r");  // waits at the prompt after the loader's text
  EXPECT_THROW(LoadFileDialog(), KeysExhausted);
  EXPECT_NE((Text(10, 29, 48) + Text(11, 29, 48) + Text(12, 29, 48)).find(" Strike any key..."),
            std::string::npos);
  world.keyboard.keys.clear();
  world.Type(Path("bad.hex") + "\r");
  EXPECT_THROW(LoadFileDialog(), KeysExhausted);
  EXPECT_EQ(Text(11, 29, 13), " Offset    : ");
  world.keyboard.keys.clear();
  world.Type(Path("bad.hex") + "\r0\r").Press(Esc);  // Esc at " Strike any key..." closes
  LoadFileDialog();
  FileType = BinaryFileType;
  world.Type("x\r");
  EXPECT_THROW(LoadFileDialog(), KeysExhausted);
  EXPECT_EQ(Text(11, 29, 16), " Start Address :");
}

TEST_F(FileMenu, LoadDialogLoadsEachFileTypeWithItsOwnLoader) {
  // Each file loads only through its own loader: another one writes other bytes or none.
  struct Case {
    char type;
    std::string text;
    uint32_t at;
    uint8_t value;
  };
  for (const Case& c :
       {Case{BinaryFileType, "S1", 0, 'S'}, Case{IntelHexFileType, ":0100100011DE\r\n", 0x10, 0x11},
        Case{SRecordFileType, "S1041000AA41\r\n", 0x1000, 0xAA}}) {
    std::memset(world.Memory(), 0xFF, 0x20000);
    world.WriteFile("image", c.text);
    FileType = c.type;
    world.keyboard.keys.clear();
    world.Type(Path("image") + "\r0\r");
    EXPECT_THROW(LoadFileDialog(), KeysExhausted) << c.type;
    EXPECT_EQ(world.Memory()[c.at], c.value) << c.type;
  }
  FileType = BinaryFileType;
}

// With the file type Bin, a file that is plainly records loads as them and says so beside the
// address; anything else stays raw bytes.
TEST_F(FileMenu, LoadDialogWithBinTellsRecordsByTheirLines) {
  struct Case {
    std::string text;
    std::string prompt;  // the address line as the name is taken
    uint32_t at;
    uint8_t value;
  };
  for (const Case& c :
       {Case{":0100100011DE\r\n", " Offset    :        reads as Intel HEX", 0x10, 0x11},
        Case{"S1041000AA41\n", " Offset    :        reads as Motorola S-record", 0x1000, 0xAA},
        Case{"S1\r\n", " Start Address :" + std::string(22, ' '), 0, 'S'}}) {
    std::memset(world.Memory(), 0xFF, 0x20000);
    world.WriteFile("image", c.text);
    world.keyboard.keys.clear();
    world.Type(Path("image") + "\r");
    EXPECT_THROW(LoadFileDialog(), KeysExhausted);
    EXPECT_EQ(Text(11, 29, c.prompt.size()), c.prompt);
    world.Type(Path("image") + "\r0\r");
    EXPECT_THROW(LoadFileDialog(), KeysExhausted);
    EXPECT_EQ(world.Memory()[c.at], c.value) << c.text;
  }
  EXPECT_EQ(FileType, 'B');  // the Options menu's choice stays
}

TEST_F(FileMenu, LoadDialogStopsAtARecordWithAWrongChecksum) {
  world.WriteFile("bad.s19", std::string("S1041000AA41\r\nS1041001BB00\r\n"));
  std::memset(world.Memory(), 0xFF, 0x20000);
  IgnoreChecksums = true;
  ResetSession();  // a session begun again checks the records' sums
  FileType = SRecordFileType;
  world.Type(Path("bad.s19") + "\r0\r");
  EXPECT_THROW(LoadFileDialog(), KeysExhausted);  // waits at " Strike any key..."
  EXPECT_EQ(world.Memory()[0x1000], 0xAA);
  EXPECT_EQ(world.Memory()[0x1001], 0xFF);
  bool shown = false;
  for (int row = 1; row <= 25; ++row) {
    shown |= TestWorld::Row(row).find(" Loading...Checksum error in line 2") != std::string::npos;
  }
  EXPECT_TRUE(shown);
  FileType = BinaryFileType;
}

// Runs body in a child process; its exit status: 0 when the body's checks held, SkipChild when
// it could not set up what it needs.
constexpr int SkipChild = 77;
int InChild(const std::function<void()>& body) {
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    body();
    std::fflush(stdout);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(FileMenu, LoadRetriesADriveThatIsNotReady) {
  // Without a controlling terminal /dev/tty cannot be opened (ENXIO): a drive that is not ready.
  EXPECT_EQ(InChild([&] {
              ASSERT_GE(setsid(), 0);
              world.Type("/dev/tty\r0\r").Type("x");  // a key other than Esc: the same load again
              EXPECT_THROW(LoadFileDialog(), KeysExhausted);
              EXPECT_EQ(Text(10, 29, 15), " Drive Not Read");
              EXPECT_EQ(Text(11, 29, 18), " Strike any key...");
              world.keyboard.keys.clear();
              world.Type("/dev/tty\r0\r").Press(Esc);
              LoadFileDialog();  // Esc closes
            }),
            0);
}

TEST_F(FileMenu, SaveWritesTheRangeAsRawBytes) {
  struct Case {
    const char* start;
    const char* end;
    size_t size;
  };
  RefreshView = false;  // the File menu's start: a save is to leave it so
  for (Case c : {Case{"0", "FF", 256}, Case{"0", "200", 513}, Case{"0", "3FF", 1024},
                 Case{"1234", "1234", 1}, Case{"1FF00", "25000", 256}}) {
    std::string name = Path(std::string("out-") + c.start + "-" + c.end + ".Bin");
    bells.bells = 0;
    world.Type(std::string(c.start) + "\r" + c.end + "\r" + name + "\r");
    SaveToFileDialog();
    std::vector<uint8_t> saved = TestWorld::ReadFile(name);
    ASSERT_EQ(saved.size(), c.size) << c.start;
    auto start = static_cast<uint32_t>(std::stoul(c.start, nullptr, 16));
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), world.Memory() + start)) << c.start;
  }
  EXPECT_EQ(bells.bells, 1);  // the end above the top was lowered, with a bell
  EXPECT_FALSE(RefreshView);
}

// Esc at either address, or at the range error, closes the dialog before the file name is asked:
// no file is made.
TEST_F(FileMenu, EscAtTheSaveRangeClosesTheDialogAndWritesNothing) {
  auto entries = [] {
    auto all = std::filesystem::directory_iterator(".");
    return std::distance(begin(all), end(all));
  };
  auto count = entries();  // the memory file
  for (const char* typed : {"", "100\r", "300\r200\r"}) {
    world.Type(typed).Press(Esc);
    SaveToFileDialog();
    EXPECT_TRUE(world.keyboard.keys.empty()) << typed;
  }
  EXPECT_EQ(entries(), count);
}

TEST_F(FileMenu, SaveRetriesAWriteProtectedDisk) {
  int status = InChild([&] {
    // A read-only file system needs a mount namespace of its own; where the test is no root,
    // a user namespace gives the right to make one.
    int flags = CLONE_NEWNS | (geteuid() == 0 ? 0 : CLONE_NEWUSER);
    if (unshare(flags) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mkdir("ro", 0755) != 0 || mount("none", "ro", "tmpfs", 0, nullptr) != 0) {
      _exit(SkipChild);
    }
    world.WriteFile("ro/old.bin", std::string("precious"));
    if (mount(nullptr, "ro", nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) _exit(SkipChild);
    // No question, new file or old: a key makes the file again, still without the question.
    for (const char* name : {"ro/new.bin", "ro/old.bin"}) {
      world.Type(std::string("0\rF\r") + name + "\r").Type("r");
      EXPECT_THROW(SaveToFileDialog(), KeysExhausted);
      EXPECT_EQ(Text(10, 29, 24), " Disk Is Write Protected") << name;
      EXPECT_EQ(Text(11, 29, 29), " Strike any key when ready...") << name;
      world.keyboard.keys.clear();
      world.Type(std::string("0\rF\r") + name + "\r").Press(Esc);
      SaveToFileDialog();  // Esc closes
    }
    EXPECT_EQ(TestWorld::ReadFile("ro/old.bin").size(), 8u);
  });
  if (status == SkipChild) GTEST_SKIP() << "no mount namespace";
  EXPECT_EQ(status, 0);
}

TEST_F(FileMenu, SaveAsksBeforeOverwriting) {
  std::string name = Path("keep.bin");
  world.WriteFile("keep.bin", std::string("precious"));
  world.Type("0\rF\r" + name + "\r").Type("xn");  // x is refused, n keeps the file
  SaveToFileDialog();
  EXPECT_EQ(TestWorld::ReadFile(name),
            std::vector<uint8_t>({'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
  world.Type("0\rF\r" + name + "\r").Type("y");
  SaveToFileDialog();
  EXPECT_EQ(TestWorld::ReadFile(name).size(), 16u);
}

TEST_F(FileMenu, SaveRefusesBadRangesAndReportsFailures) {
  bells.bells = 0;
  world.Type("300\r200\r");  // range error, waiting for a key
  EXPECT_THROW(SaveToFileDialog(), KeysExhausted);
  EXPECT_EQ(Text(10, 29, 22), " Start Address :   300");
  EXPECT_EQ(Text(11, 29, 22), " End Address   :   200");
  EXPECT_EQ(Text(12, 29, 29), " Range error press any key...");
  EXPECT_EQ(TestWorld::Cell(30, 10).attribute, 0x7B);  // the prompt light cyan on light grey
  EXPECT_EQ(TestWorld::Cell(48, 10).attribute, 0x7F);  // the address typed white
  world.keyboard.keys.clear();
  bells.bells = 0;
  world.Type("300\r200\r").Press(Up);  // a key, the form again
  EXPECT_THROW(SaveToFileDialog(), KeysExhausted);
  EXPECT_EQ(bells.bells, 3);
  EXPECT_EQ(Text(10, 29, 17), " Start Address : ");
  world.keyboard.keys.clear();
  // A full disk: a file size limit of 256 bytes stops the write part way. A file there stays as
  // it was, none is made, and the limit's signal (SIGXFSZ) ends nothing.
  world.WriteFile("full.bin", std::string("old"));
  auto entries = [] {
    auto all = std::filesystem::directory_iterator(".");
    return std::distance(begin(all), end(all));
  };
  auto count = entries();
  for (const char* answer : {"y", ""}) {
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit limit = before;
    limit.rlim_cur = 256;
    setrlimit(RLIMIT_FSIZE, &limit);
    world.Type("0\r1FF\r" + Path(*answer != 0 ? "full.bin" : "new.bin") + "\r" + answer);
    EXPECT_THROW(SaveToFileDialog(), KeysExhausted);
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_EQ(Text(10, 29, 19),
              " Writing..." + std::string(*answer != 0 ? "full.bin" : "new.bin "));
    EXPECT_EQ(Text(11, 29, 26), "  Write Error or Disk Full");
    EXPECT_EQ(Text(12, 29, 19), "  Strike any key...");
    world.keyboard.keys.clear();
  }
  EXPECT_EQ(TestWorld::ReadFile("full.bin"), std::vector<uint8_t>({'o', 'l', 'd'}));
  EXPECT_EQ(entries(), count);                            // no new file, no temporary one
  world.Type("0\r1FF\r/sys/kavlo-save.bin\r").Type("q");  // no file may be made there
  SaveToFileDialog();
  EXPECT_TRUE(world.keyboard.keys.empty());
  EXPECT_EQ(access("/sys/kavlo-save.bin", F_OK), -1);
  world.Type("0\r1FF\r/sys/kavlo-save.bin\r");
  EXPECT_THROW(SaveToFileDialog(), KeysExhausted);  // waits for the key: no retry by itself
  EXPECT_EQ(Text(10, 29, 19), " File Access Denied");
  EXPECT_EQ(Text(11, 29, 18), " Strike any key...");
}

TEST_F(FileMenu, DialogsPutBackEveryCellTheyCovered) {
  world.WriteFile("keep.bin", std::string("precious"));
  struct Case {
    void (*dialog)();
    const char* keys;
  };
  for (Case c : {Case{LoadFileDialog, "\x1b"}, Case{SaveToFileDialog, "0\r1\r\x1b"},
                 Case{SaveToFileDialog, "0\r1\rkeep.bin\rn"}, Case{FillDialog, "\x1b"}}) {
    for (int i = 0; i < ScreenCells; ++i) {
      Screen.cells[i] = {static_cast<uint8_t>('A' + i % 26), static_cast<uint8_t>(i % 251)};
    }
    TextScreen before = Screen;
    world.Type(c.keys);
    c.dialog();
    for (int i = 0; i < ScreenCells; ++i) {
      ASSERT_EQ(Screen.cells[i], before.cells[i]) << c.keys << " cell " << i;
    }
  }
}

TEST_F(FileMenu, AnOpenDialogCoversItsBoxAndShadowOnly) {
  struct Case {
    void (*dialog)();
    int left, right, shadowRight;  // box columns from 0, rows 9..13; shadow one row lower
    int frameLeft, frameRight;     // screen columns from 1
    int titleColumn;
    std::string title;
  };
  for (const Case& c : {Case{LoadFileDialog, 27, 76, 77, 28, 77, 46, " LOAD FILE "},
                        Case{SaveToFileDialog, 27, 76, 77, 28, 77, 46, " SAVE to FILE  "},
                        Case{FillDialog, 31, 67, 69, 33, 67, 45, "    FILL    "}}) {
    for (int i = 0; i < ScreenCells; ++i) {  // shading glyphs: no dialog draws them
      Screen.cells[i] = {static_cast<uint8_t>(176 + i % 3), static_cast<uint8_t>(i % 251)};
    }
    TextScreen before = Screen;
    world.keyboard.keys.clear();
    SetWindow(WorkWindow);                    // as the File menu calls them
    EXPECT_THROW(c.dialog(), KeysExhausted);  // open, waiting for the first key
    for (int row = 1; row <= 25; ++row) {
      for (int x = 0; x < ScreenColumns; ++x) {
        ScreenCell now = TestWorld::Cell(x + 1, row), was = before.cells[(row - 1) * 80 + x];
        bool box = x >= c.left && x <= c.right && row >= 9 && row <= 13;
        bool shadow = !box && x > c.left && x <= c.shadowRight && row >= 10 && row <= 14;
        std::string where = std::to_string(x) + "," + std::to_string(row);
        if (box) {
          if (row > 9) {  // the title is on cyan
            EXPECT_EQ(now.attribute & 0x70, 0x70) << where;
          }
          EXPECT_FALSE(now.character >= 176 && now.character <= 178) << where;
        } else if (shadow) {
          EXPECT_EQ(now, (ScreenCell{was.character, static_cast<uint8_t>(was.attribute & 0x0F)}))
              << where;
        } else {
          EXPECT_EQ(now, was) << where;
        }
      }
    }
    EXPECT_EQ(Text(9, c.titleColumn, c.title.size()), c.title);
    EXPECT_EQ(TestWorld::Cell(c.titleColumn, 9).attribute, 0x3E) << c.title;  // yellow on cyan
    for (int row = 10; row <= 12; ++row) {
      EXPECT_EQ(TestWorld::Cell(c.frameLeft, row).character, 186) << c.title << row;
      EXPECT_EQ(TestWorld::Cell(c.frameRight, row).character, 186) << c.title << row;
    }
  }
}

TEST_F(FileMenu, TheLineOfTheCandidatesGetsItsCellsBack) {
  world.WriteFile("alpha-one.bin", std::string("1"));
  world.WriteFile("alpha-two.bin", std::string("2"));
  world.Type("nofile.bin\r\r");  // a failure: the prompt on the last line, the name above it
  world.Type("al\t\t\r");        // the list over the name's line, until Enter
  EXPECT_THROW(LoadFileDialog(), KeysExhausted);
  EXPECT_EQ(Text(10, 29, 48), "   \"nofile.bin\"" + std::string(33, ' '));  // scrolled up
  EXPECT_EQ(Text(11, 29, 48), " FILE NAME :alpha-" + std::string(30, ' '));
  EXPECT_EQ(Text(12, 29, 16), " Start Address :");
  world.keyboard.keys.clear();
  world.WriteFile("wide-list-" + std::string(13, 'a'), std::string("3"));
  world.WriteFile("wide-list-" + std::string(12, 'b'), std::string("4"));
  world.Type("wi\t\t");  // a list of 47 columns, all the line holds, is shown whole
  EXPECT_THROW(LoadFileDialog(), KeysExhausted);
  EXPECT_EQ(Text(11, 29, 48),
            " wide-list-" + std::string(13, 'a') + " wide-list-" + std::string(12, 'b') + " ");
  world.keyboard.keys.clear();
  world.Type("alpha-one.bin\r000106\r\r");  // the address takes 5 characters
  LoadFileDialog();
  EXPECT_EQ(world.Memory()[0x10], '1');
  EXPECT_NE(world.Memory()[0x106], '1');
}

// The descriptors the test process has open.
static int OpenFiles() {
  int count = 0;
  for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST_F(FileMenu, SaveOverAnExistingFileLeavesNoFileOpen) {
  world.WriteFile("keep.bin", std::string("precious"));
  ReadEmulatorByte(0);  // the emulator's record, opened at its first use, stays open
  int before = OpenFiles();
  world.Type("0\rF\rkeep.bin\rn");
  SaveToFileDialog();
  EXPECT_EQ(OpenFiles(), before);
  world.Type("0\rF\rkeep.bin\ry");
  SaveToFileDialog();
  EXPECT_EQ(OpenFiles(), before);
  EXPECT_EQ(TestWorld::ReadFile("keep.bin").size(), 16u);
}

TEST_F(FileMenu, ANameThatFitsTheFieldIsShownWhole) {
  std::string fits(35, 'f'), longer(36, 'g');
  world.Type(fits);
  EXPECT_THROW(LoadFileDialog(), KeysExhausted);
  EXPECT_EQ(Text(10, 29, 48), " FILE NAME :" + fits + " ");
  world.keyboard.keys.clear();
  world.Type(longer);  // the cursor keeps to the field's last cell, on its line
  EXPECT_THROW(LoadFileDialog(), KeysExhausted);
  EXPECT_EQ(Text(10, 29, 48), " FILE NAME :" + std::string(1, '\x11') + std::string(34, 'g') + " ");
  EXPECT_EQ(Screen.cursorColumn, 75);
  EXPECT_EQ(Screen.cursorRow, 9);
  world.keyboard.keys.clear();
  world.Type("0\r1\r" + std::string(30, 's'));  // the Save field is 30 wide, with room after it
  EXPECT_THROW(SaveToFileDialog(), KeysExhausted);
  EXPECT_EQ(Text(12, 29, 48), " FILE NAME : " + std::string(30, 's') + "     ");
  EXPECT_EQ(TestWorld::Cell(30, 12).attribute, 0x7E);  // the prompt yellow on light grey
  world.keyboard.keys.clear();
  world.Type("0\r1\r" + std::string(30, 's') + "t");
  EXPECT_THROW(SaveToFileDialog(), KeysExhausted);
  EXPECT_EQ(Text(12, 42, 31), std::string(1, '\x11') + std::string(28, 's') + "t ");
}

TEST_F(FileMenu, ANameTakesUpTo4095Bytes) {
  bells.bells = 0;
  world.Type(std::string(4096, 'a'));
  EXPECT_THROW(LoadFileDialog(), KeysExhausted);
  EXPECT_EQ(bells.bells, 1);  // the byte past the longest path Linux takes
  world.keyboard.keys.clear();
  bells.bells = 0;
  world.Type("\x7f\x80");  // 127 is a character, as in every text field; 128 is refused
  EXPECT_THROW(LoadFileDialog(), KeysExhausted);
  EXPECT_EQ(bells.bells, 1);
  EXPECT_EQ(Text(10, 41, 2), "\x7f ");
}

TEST_F(FileMenu, TabCompletesToANameOf4095BytesAndNoLonger) {
  std::string dirs;
  for (int i = 0; i < 16; ++i) dirs += std::string(254, static_cast<char>('a' + i)) + "/";
  std::filesystem::create_directories(dirs);
  for (auto [file, bell] :
       {std::pair{std::string(15, 'z'), 0}, std::pair{std::string(16, 'y'), 1}}) {
    std::string name = dirs + file;       // 4095 bytes, then one more
    std::filesystem::current_path(dirs);  // the whole path is too long to create the file by
    std::ofstream(file) << "1";
    std::filesystem::current_path(world.dir);
    world.keyboard.keys.clear();
    bells.bells = 0;
    world.Type(name.substr(0, name.size() - 3) + "\t");
    EXPECT_THROW(LoadFileDialog(), KeysExhausted);
    EXPECT_EQ(bells.bells, bell) << name.size();
    std::filesystem::current_path(dirs);
    std::filesystem::remove(file);
    std::filesystem::current_path(world.dir);
  }
}

TEST_F(FileMenu, TabAndRecallBelongToTheFileNameFieldOnly) {
  world.WriteFile("rom.bin", std::vector<uint8_t>{7});
  bells.bells = 0;
  world.Type("ro\t\r\t").Press(Up).Type("1\r\r");  // address field: Tab and Up ring the bell
  LoadFileDialog();
  EXPECT_EQ(world.Memory()[1], 7);
  EXPECT_EQ(bells.bells, 3);        // with the load's own
  world.Press(Up).Type("\r2\r\r");  // recalled in a later run of the dialog
  LoadFileDialog();
  EXPECT_EQ(world.Memory()[2], 7);
}

TEST_F(FileMenu, RecallKeepsOneCopyOfARepeatAndTheLastHundredNames) {
  // Missing files, each asked again: the history ends n1..n100 (the oldest went), a, b.
  for (int i = 0; i < 101; ++i) world.Type("n").Type(std::to_string(i)).Type("\r\r");
  world.Type("a\r\ra\r\rb\r\r").Press(Up, 3).Type("\r\r");  // b, a, then n100
  EXPECT_THROW(LoadFileDialog(), KeysExhausted);
  EXPECT_EQ(Text(11, 29, 9), "   \"n100\"");
  world.keyboard.keys.clear();
  bells.bells = 0;
  world.Press(Up, 101).Type("\r\r");  // n100 given again: n4..n100, a, b, n100
  EXPECT_THROW(LoadFileDialog(), KeysExhausted);
  EXPECT_EQ(Text(11, 29, 7), "   \"n4\"");
  EXPECT_EQ(bells.bells, 1);  // nothing older
}

TEST_F(FileMenu, MenuRedrawsTheViewOnceAtTheLastAddressAndReportsMoves) {
  world.WriteFile("rom.bin", std::vector<uint8_t>{0xAB});
  int move = 9;
  world.Press(Enter).Type(Path("rom.bin") + "\r300\r\r");                 // Load
  world.Press(Down, 2).Press(Enter).Type("1200\r1210\r66\r").Press(Esc);  // Fill
  world.Press(Esc);
  RunFileMenu(move);
  EXPECT_EQ(move, 0);
  EXPECT_EQ(world.Memory()[0x300], 0xAB);
  EXPECT_EQ(CurrentAddress, 0x1200);
  EXPECT_EQ(Text(7, 3, 5), " 1200");
  EXPECT_EQ(Text(7, 9, 2), "66");
  Screen = TextScreen{};
  world.Press(Up).Press(Enter).Type("0\rF\r" + Path("s.bin") + "\r").Press(Right);  // Save only
  RunFileMenu(move);  // the menu opens on Fill, the entry last chosen
  EXPECT_EQ(move, 1);
  EXPECT_EQ(TestWorld::ReadFile("s.bin"),
            std::vector<uint8_t>(world.Memory(), world.Memory() + 16));
  EXPECT_EQ(Text(7, 3, 5), "     ");  // no redraw
  world.Press(Left);
  RunFileMenu(move);
  EXPECT_EQ(move, -1);
  kavlo::FileMenu[0].Caption.assign(1, '5');
  world.Press(Enter);  // Exit
  RunFileMenu(move);
  EXPECT_EQ(move, 0);
}

}  // namespace
}  // namespace kavlo::test
