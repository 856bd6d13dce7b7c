// A watch and the menu program side by side on one simulated emulator, each in its own
// pseudo-terminal: the menu program's edits and the watch's reloads interleave, each writes what
// differs from the emulator as the other left it, the view shows the other's writes, and the
// record ends equal to the emulator. While another program holds the emulator, the menu program
// waits in a box on its own frame, and the keys typed meanwhile act once the wait is over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <tuple>

#include "PtySession.h"
#include "RunKavlo.h"
#include "TestWorld.h"
#include "platform/ports/RecordFile.h"

namespace kavlo::test {
namespace {

const char* const Right = "\x1b[C";
const std::string WaitText = " Waiting: another program holds it";

// The memory file locked by a program other than kavlo: the emulator is busy while it lives.
struct OtherHolder {
  int fd;
  explicit OtherHolder(const std::string& memory) : fd(open(memory.c_str(), O_RDWR | O_CLOEXEC)) {
    EXPECT_EQ(flock(fd, LOCK_EX), 0);
  }
  ~OtherHolder() { close(fd); }
  void Release() { flock(fd, LOCK_UN); }
};

// Keys typed while the box shows are kept and act in order once the emulator is free: Right and
// two digits in the editor write byte 1, as they would have without the wait.
TEST(SharedEmulator, KeysTypedWhileTheEmulatorIsBusyActOnceItIsFree) {
  TestWorld files{0};
  std::vector<uint8_t> image = RandomBytes(0x20000, 33);
  std::string memory = files.WriteFile("memory.bin", image);
  PtySession menu({}, {"KAVLO_PORTS=sim:" + memory});
  ASSERT_TRUE(menu.WaitForText(7, DumpRow(image, 0)));
  OtherHolder other(memory);
  menu.Send(std::string(Right) + Right + "\r");  // Edit: its page waits for the emulator
  ASSERT_TRUE(menu.WaitForText(10, WaitText));
  long long before = menu.ProgramBytesRead();
  const std::string typed = std::string(Right) + "66";
  menu.Send(typed);
  ASSERT_TRUE(menu.WaitFor(
      [&] { return menu.ProgramBytesRead() >= before + static_cast<long long>(typed.size()); }));
  other.Release();
  image[1] = 0x66;
  ASSERT_TRUE(menu.WaitForText(7, DumpRow(image, 0)));
  // The page is drawn in its own colours, not in the box's that was there before it.
  for (int row = 7; row <= 22; ++row) EXPECT_EQ(menu.Cell(2, row).background, 1) << row;
  EXPECT_EQ(TestWorld::ReadFile(memory), image);
}

// Two digits typed at the busy box's wait, and then Esc: the write is given up, and once the
// emulator is free the page shows the byte it holds, not the one typed. The same keys in one
// burst, typed before the box showed, act as they would without the wait: the byte is written
// and the Esc leaves the editor.
TEST(SharedEmulator, TheEditorShowsWhatTheEmulatorHoldsAfterAWait) {
  struct Case {
    const char* name;
    bool burst;
  };
  for (const Case& c : {Case{"Esc at the box", false}, Case{"Esc in one burst", true}}) {
    SCOPED_TRACE(c.name);
    TestWorld files{0};
    std::vector<uint8_t> image = RandomBytes(0x20000, 37);
    image[0] = 0x3C;
    std::string memory = files.WriteFile("memory.bin", image);
    PtySession menu({}, {"KAVLO_PORTS=sim:" + memory});
    ASSERT_TRUE(menu.WaitForText(7, DumpRow(image, 0)));
    menu.Send(std::string(Right) + Right + "\r");  // Edit
    ASSERT_TRUE(menu.WaitForText(24, "Alt-A : Go to address"));
    OtherHolder other(memory);
    menu.Send(c.burst ? "77\x1b" : "77");
    ASSERT_TRUE(menu.WaitForText(10, WaitText));
    if (!c.burst) {
      menu.Send("\x1b");
      ASSERT_TRUE(menu.WaitForTextGone(10, WaitText));
    }
    other.Release();
    if (c.burst) image[0] = 0x77;
    EXPECT_TRUE(menu.WaitForText(7, DumpRow(image, 0))) << menu.Row(7);
    if (c.burst) {
      EXPECT_TRUE(menu.WaitForTextGone(24, "Alt-A"));
    } else {
      EXPECT_TRUE(menu.WaitForText(24, "Alt-A"));
    }
    EXPECT_EQ(TestWorld::ReadFile(memory), image);
  }
}

// The box names the kavlo that holds the emulator while it lives, and never one that has gone:
// after that load is killed part way, the program that holds the memory file now is another.
TEST(SharedEmulator, TheBusyBoxNamesOnlyAHolderThatLives) {
  TestWorld files{0};
  std::vector<uint8_t> image = RandomBytes(0x20000, 38), load = RandomBytes(0x10000, 39);
  image[0] = 0x11;
  load[0] = 0xEE;
  std::string memory = files.WriteFile("memory.bin", image);
  std::string path = files.WriteFile("image.bin", load);
  // A slow load, stopped once its first byte is in memory: it holds the emulator.
  pid_t loading = StartKavlo({path}, {"KAVLO_PORTS=sim:" + memory + "@20us"});
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (TestWorld::ReadFile(memory).at(0) != 0xEE && std::chrono::steady_clock::now() < end) {
    sched_yield();
  }
  kill(loading, SIGSTOP);
  ASSERT_EQ(TestWorld::ReadFile(memory).at(0), 0xEE);
  {
    PtySession menu({}, {"KAVLO_PORTS=sim:" + memory});
    EXPECT_TRUE(menu.WaitForText(
        10, " Waiting: kavlo (process " + std::to_string(loading) + ") is loading"))
        << menu.Row(10);
  }
  kill(loading, SIGKILL);
  EXPECT_EQ(WaitForKavlo(loading), 128 + SIGKILL);
  OtherHolder other(memory);
  PtySession menu({}, {"KAVLO_PORTS=sim:" + memory});
  EXPECT_TRUE(menu.WaitForText(10, WaitText)) << menu.Row(10);
}

// Another process loads while the File pull-down, and then the Save dialog, is open: the view
// shows the new bytes around them and through the pull-down's shadow at once, and beneath them
// once they close, while they stay as they were.
TEST(SharedEmulator, TheViewShowsAnotherProcesssWritesUnderAPullDownAndADialog) {
  TestWorld files{0};
  std::vector<uint8_t> image = RandomBytes(0x20000, 40);
  std::string memory = files.WriteFile("memory.bin", image);
  std::vector<std::string> env = {"KAVLO_PORTS=sim:" + memory};
  PtySession menu({}, env);
  ASSERT_TRUE(menu.WaitForText(7, DumpRow(image, 0)));
  auto loadAnother = [&](uint32_t seed) {
    std::vector<uint8_t> part = RandomBytes(256, seed);
    std::copy(part.begin(), part.end(), image.begin());
    files.WriteFile("part.bin", part);
    ASSERT_EQ(RunKavlo({files.WriteFile("part.bin", part)}, env).code, 0);
  };
  // The row's text right of the pull-down and the dialog, screen columns 79 on.
  auto rightPart = [](const std::string& row) { return row.substr(40); };

  // At the bar, the lines drawn again in their own colours.
  loadAnother(43);
  EXPECT_TRUE(menu.WaitForText(7, DumpRow(image, 0))) << menu.Row(7);
  EXPECT_TRUE(menu.WaitFor([&] { return menu.Cell(16, 12).background == 1; }));
  menu.Send("\x1b[C\r");  // the File pull-down, over rows 5..12
  ASSERT_TRUE(menu.WaitForText(6, "Load"));
  std::string pullDown[2] = {menu.Row(5).substr(13, 12), menu.Row(6).substr(13, 12)};
  loadAnother(41);
  EXPECT_TRUE(menu.WaitForText(7, rightPart(DumpRow(image, 0)))) << menu.Row(7);
  EXPECT_EQ(menu.Row(5).substr(13, 12), pullDown[0]);
  EXPECT_EQ(menu.Row(6).substr(13, 12), pullDown[1]);
  // Line 50, under the pull-down's shadow alone: all of it shows, the shadow black on it.
  EXPECT_TRUE(menu.WaitForText(12, DumpRow(image, 0x50))) << menu.Row(12);
  EXPECT_EQ(menu.Cell(16, 12).background, 0);
  menu.Send("\x1b");
  ASSERT_TRUE(menu.WaitForTextGone(6, "Load"));
  EXPECT_TRUE(menu.WaitForText(7, DumpRow(image, 0))) << menu.Row(7);
  EXPECT_TRUE(menu.WaitFor([&] { return menu.Cell(16, 12).background == 1; }));

  menu.Send("\r\x1b[B\r");  // File again, Save: the dialog over rows 9..14
  ASSERT_TRUE(menu.WaitForText(10, " Start Address :"));
  loadAnother(42);
  EXPECT_TRUE(menu.WaitForText(16, DumpRow(image, 0x90))) << menu.Row(16);
  EXPECT_TRUE(menu.WaitForText(7, DumpRow(image, 0x00).substr(0, 11))) << menu.Row(7);
  EXPECT_EQ(DialogBoxMismatch(menu, U" SAVE to FILE  ", U" Start Address : ", U" End Address   : "),
            "");
  menu.Send("\x1b");  // the dialog closes; the pull-down stays open over the view
  ASSERT_TRUE(menu.WaitForTextGone(10, " Start Address :"));
  EXPECT_TRUE(menu.WaitForText(11, rightPart(DumpRow(image, 0x40)))) << menu.Row(11);
  menu.Send("\x1b[B\r");  // Fill, from the pull-down still open: its box over rows 9..14
  ASSERT_TRUE(menu.WaitForText(10, "Start Address : "));
  // The box's cells, screen columns 32..68 of rows 9..13.
  auto fillBox = [&] {
    std::u32string cells;
    for (int row = 9; row <= 13; ++row) {
      for (int column = 32; column <= 68; ++column) cells += menu.Cell(column, row).character;
    }
    return cells;
  };
  ASSERT_TRUE(menu.WaitForCursor(51, 10));  // at the start address, once the box is drawn
  std::u32string fill = fillBox();
  loadAnother(44);
  EXPECT_TRUE(menu.WaitForText(16, DumpRow(image, 0x90))) << menu.Row(16);
  EXPECT_TRUE(fillBox() == fill) << menu.Row(9);
  menu.Send("\x1b");
  ASSERT_TRUE(menu.WaitForTextGone(9, "FILL"));
  menu.Send("\x1b");
  EXPECT_TRUE(menu.WaitForText(11, DumpRow(image, 0x40))) << menu.Row(11);

  menu.Send("\x1b[C\x1b[C\r");  // from File to Option: its pull-down over columns 47..65
  ASSERT_TRUE(menu.WaitForTextGone(7, DumpRow(image, 0)));
  loadAnother(45);
  EXPECT_TRUE(menu.WaitForText(7, DumpRow(image, 0).substr(0, 40))) << menu.Row(7);
}

// Whichever window the box opens from (the main screen, the editor, the Load dialog), its title
// sits on its top frame and the text rows hold only the wait's two lines.
TEST(SharedEmulator, TheWaitBoxHasItsTitleOnItsFrame) {
  TestWorld files{0};
  std::string memory = files.WriteFile("memory.bin", RandomBytes(0x20000, 34));
  files.WriteFile("image.bin", RandomBytes(16, 35));
  struct Case {
    const char* where;
    std::string keys;  // after Esc gave the start's wait up
  };
  OtherHolder other(memory);
  for (const Case& c : {Case{"start", ""}, Case{"editor", std::string(Right) + Right + "\r"},
                        Case{"load", std::string(Right) + "\r\r" + "image.bin\r0\r"}}) {
    PtySession menu({}, {"KAVLO_PORTS=sim:" + memory});
    ASSERT_TRUE(menu.WaitForText(10, WaitText)) << c.where;
    if (!c.keys.empty()) {
      menu.Send("\x1b");
      ASSERT_TRUE(menu.WaitForTextGone(10, WaitText)) << c.where;
      menu.Send(c.keys);
      ASSERT_TRUE(menu.WaitForText(10, WaitText)) << c.where;
    }
    auto mismatch = [&] {
      return DialogBoxMismatch(menu, U" EMULATOR BUSY ", U" Waiting: another program holds it",
                               U" Esc gives the command up");
    };
    menu.WaitFor([&] { return mismatch().empty(); });  // the box may come in pieces
    EXPECT_EQ(mismatch(), "") << c.where;
    TerminalCell text = menu.Cell(30, 10);  // the holder, white on cyan
    EXPECT_EQ(std::make_tuple(text.foreground, text.background, text.blink),
              std::make_tuple(15, 3, false))
        << c.where;
  }
}

// How often process pid has gone to sleep and woken again: its voluntary context switches.
long long Wakeups(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stoll(line.substr(24));
  }
  return -1;
}

// The box looks at the keys and at the emulator in turn for as long as the wait lasts, never
// sleeping in the lock: Esc gives the wait up however long it has gone on.
TEST(SharedEmulator, EscGivesTheWaitUpHoweverLongItHasGoneOn) {
  TestWorld files{0};
  std::string memory = files.WriteFile("memory.bin", RandomBytes(0x20000, 36));
  OtherHolder other(memory);
  PtySession menu({}, {"KAVLO_PORTS=sim:" + memory});
  ASSERT_TRUE(menu.WaitForText(10, WaitText));
  long long before = Wakeups(menu.Process());
  ASSERT_TRUE(menu.WaitFor([&] { return Wakeups(menu.Process()) >= before + 10; }));
  menu.Send("\x1b");
  EXPECT_TRUE(menu.WaitForTextGone(10, WaitText));
  EXPECT_TRUE(menu.WaitForText(3, "Help"));
}

TEST(SharedEmulator, AWatchAndTheMenuProgramWriteInTurnAndSeeEachOther) {
  TestWorld files{0};
  std::string memory = (files.dir / "memory.bin").string();
  std::string state = (files.dir / "state").string();
  std::vector<std::string> env = {"KAVLO_PORTS=sim:" + memory, "XDG_STATE_HOME=" + state,
                                  "KAVLO_RECORD_DIR=" + state + "/kavlo"};
  std::vector<uint8_t> image = RandomBytes(4096, 71);
  std::string path = files.WriteFile("image.bin", image);

  PtySession watch({path, "--watch"}, env);
  ASSERT_TRUE(watch.WaitForTextOnAnyRow("kavlo: watching " + path));
  PtySession menu({}, env);
  ASSERT_TRUE(menu.WaitForText(7, DumpRow(image, 0)));
  menu.Send(std::string(Right) + Right + "\r");  // Edit
  ASSERT_TRUE(menu.WaitForText(24, "Alt-A : Go to address"));
  menu.Send("C0");  // byte 0, by the menu program
  ASSERT_TRUE(menu.WaitForText(7, " 0000 C0"));

  // The file changes: the reload writes its changed bytes and byte 0, which the menu program
  // changed, and the editor's page shows both while it waits for a key.
  for (size_t i = 16; i < 20; ++i) image[i] = static_cast<uint8_t>(~image[i]);
  files.WriteFile("image.bin", image);
  EXPECT_TRUE(watch.WaitForTextOnAnyRow("  Complete: 5 bytes written, 4091 unchanged, "));
  EXPECT_TRUE(menu.WaitForText(8, DumpRow(image, 16)));
  EXPECT_TRUE(menu.WaitForText(7, DumpRow(image, 0)));

  menu.Send("AB");  // byte 1: the menu program writes last
  image[1] = 0xAB;
  ASSERT_TRUE(menu.WaitForText(7, DumpRow(image, 0)));
  menu.Send("\x1b");
  ASSERT_TRUE(menu.WaitForTextGone(24, "Alt-A"));
  menu.Send(std::string(Right) + Right + "\r");  // from Edit to Quit
  EXPECT_EQ(menu.WaitForExit(), 0);
  watch.Signal(SIGINT);
  EXPECT_EQ(watch.WaitForExit(), 0);

  std::vector<uint8_t> held = TestWorld::ReadFile(memory);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), held.begin()));
  // The record equals the emulator wherever it knows a byte, and it knows the whole file.
  RecordFile record;
  ASSERT_EQ(OpenRecordFile(record, state + "/kavlo", MemoryIdentity(memory)), "");
  size_t known = 0, wrong = 0;
  for (uint32_t a = 0; a < RecordAddresses; ++a) {
    uint16_t e = LoadEntry(record, a);
    known += IsKnownEntry(e) ? 1 : 0;
    wrong += IsKnownEntry(e) && EntryValue(e) != held[a] ? 1 : 0;
  }
  CloseRecordFile(record);
  EXPECT_EQ(wrong, 0u);
  EXPECT_GE(known, image.size());
}

}  // namespace
}  // namespace kavlo::test
