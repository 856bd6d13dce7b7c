// The libftdi1 stand-in on its own: a program's libftdi calls, made here directly, meet the
// modelled chip (buffers, sampling order, virtual clock) and the emulator on its cable.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libftdi1/ftdi.h>
#include <libusb-1.0/libusb.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FtdiStandIn.h"
#include "TestWorld.h"

namespace kavlo::test {
namespace {

// The stand-in, loaded into this process apart from anything else that calls itself libftdi.
void* StandIn() {
  static void* handle = dlopen(KAVLO_FTDI_STANDIN, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

template <typename Function>
Function Load(const char* name) {
  void* symbol = dlsym(StandIn(), name);
  if (symbol == nullptr) throw std::runtime_error(std::string("no ") + name);
  return reinterpret_cast<Function>(symbol);
}

#define STANDIN_CALL(name) decltype(&::name) name = Load<decltype(&::name)>(#name)

struct Library {
  STANDIN_CALL(ftdi_new);
  STANDIN_CALL(ftdi_free);
  STANDIN_CALL(ftdi_usb_find_all);
  STANDIN_CALL(ftdi_list_free);
  STANDIN_CALL(ftdi_usb_get_strings);
  STANDIN_CALL(ftdi_usb_open_string);
  STANDIN_CALL(ftdi_usb_open_dev);
  STANDIN_CALL(ftdi_usb_close);
  STANDIN_CALL(ftdi_set_bitmode);
  STANDIN_CALL(ftdi_set_baudrate);
  STANDIN_CALL(ftdi_write_data);
  STANDIN_CALL(ftdi_read_data);
  STANDIN_CALL(ftdi_write_data_submit);
  STANDIN_CALL(ftdi_read_data_submit);
  STANDIN_CALL(ftdi_transfer_data_done);
  STANDIN_CALL(ftdi_read_pins);
  STANDIN_CALL(ftdi_set_latency_timer);
  STANDIN_CALL(ftdi_set_interface);
  STANDIN_CALL(ftdi_get_error_string);
  STANDIN_CALL(libusb_get_bus_number);
  STANDIN_CALL(libusb_get_device_address);
  void (*reload)() = Load<void (*)()>("kavlo_ftdi_standin_reload");
};

// The register accesses of one emulator operation as pin states through the cable: data bits
// on bits 0 and 1, the control register's connector levels on bits 2 to 5.
struct Sequence {
  uint8_t data = 0x03, control = 0x08;
  std::vector<uint8_t> states;
  std::vector<size_t> reads;  // which sample shows the status line at each status read

  Sequence() { Put(); }  // from the pins' power-up levels, the idle control value first
  void Put() { states.push_back(static_cast<uint8_t>(data | (((control ^ 0x0B) & 0x0F) << 2))); }
  void Data(uint8_t v) {
    data = v;
    Put();
  }
  void Control(uint8_t v) {
    control = v;
    Put();
  }
  // The sample taken before the next state shows the levels the last one set.
  void ReadStatus() { reads.push_back(states.size()); }

  void ShiftOut(uint8_t byte, int line1) {
    for (int k = 7; k >= 0; --k) {
      Data(static_cast<uint8_t>((~byte >> k & 1) | (k == 7 ? line1 << 1 : 0)));
      Control(0x03);
      Control(0x00);
    }
  }
  void Frame(uint32_t address, uint8_t byte) {
    ShiftOut(static_cast<uint8_t>(address >> 8), static_cast<int>(address >> 16 & 1));
    ShiftOut(static_cast<uint8_t>(address), 0);
    ShiftOut(byte, 0);
    Control(0x02);
    Control(0x00);
    for (int clock = 0; clock < 24; ++clock) {
      Data(clock == 0 ? static_cast<uint8_t>(~(address >> 16) & 3) : 0x03);
      Control(0x01);
      Control(0x00);
    }
  }
  void Write(uint32_t address, uint8_t value) {
    Frame(address, value);
    Control(0x04);
    Control(0x08);
  }
  void Read(uint32_t address) {
    Frame(address, 0);
    Control(0x00);
    Data(0x02);
    Control(0x00);
    Data(0x00);
    Data(0x02);
    Control(0x0A);
    Control(0x08);
    for (int bit = 0; bit < 8; ++bit) {
      ReadStatus();
      Control(0x08);
      Control(0x09);
    }
    Control(0x08);
  }
};

struct FtdiStandIn : ::testing::Test {
  TestWorld files{0};
  std::string dir = files.dir.string();
  Library ftdi;
  ftdi_context* context = nullptr;

  void Start(const char* adapters, const char* faults = "") {
    setenv("STANDIN_DIR", dir.c_str(), 1);
    setenv("STANDIN_FTDI_ADAPTERS", adapters, 1);
    setenv("STANDIN_FTDI_FAULTS", faults, 1);
    ftdi.reload();
    context = ftdi.ftdi_new();
  }
  void TearDown() override {
    if (context != nullptr) ftdi.ftdi_free(context);
    unsetenv("STANDIN_FTDI_ADAPTERS");
    unsetenv("STANDIN_FTDI_FAULTS");
    ftdi.reload();
  }
  // Opens the first adapter in the mode, then sets the baud rate (bit-bang's rate is set after)
  // and the shortest latency timer.
  void Open(unsigned char mode, int baudrate) {
    ASSERT_EQ(ftdi.ftdi_usb_open_string(context, "i:0x0403:0x6001"), 0)
        << ftdi.ftdi_get_error_string(context);
    ASSERT_EQ(ftdi.ftdi_set_bitmode(context, 0x3F, mode), 0);
    ASSERT_EQ(ftdi.ftdi_set_baudrate(context, baudrate), 0);
    ASSERT_EQ(ftdi.ftdi_set_latency_timer(context, 1), 0);
  }
  FtdiStandInCounts Counts(int n = 0) {
    FtdiStandInCounts counts;
    std::ifstream(FtdiCountsPath(dir, n), std::ios::binary)
        .read(reinterpret_cast<char*>(&counts), sizeof counts);
    return counts;
  }
  std::vector<uint8_t> Memory(int n = 0) { return TestWorld::ReadFile(FtdiMemoryPath(dir, n)); }
  // Writes the states and reads back their samples side by side.
  std::vector<uint8_t> Exchange(std::vector<uint8_t> states) {
    std::vector<uint8_t> samples(states.size());
    int size = static_cast<int>(states.size());
    ftdi_transfer_control* write = ftdi.ftdi_write_data_submit(context, states.data(), size);
    ftdi_transfer_control* read = ftdi.ftdi_read_data_submit(context, samples.data(), size);
    EXPECT_EQ(ftdi.ftdi_transfer_data_done(write), size);
    EXPECT_EQ(ftdi.ftdi_transfer_data_done(read), size);
    return samples;
  }
};

TEST_F(FtdiStandIn, TheCableWritesAndReadsTheEmulatorAsAPrinterPortWould) {
  Start("232r");
  Open(BITMODE_SYNCBB, 15625);
  Sequence write;
  write.Write(0x1A5C3, 0x5A);
  write.Write(0x00000, 0xA5);
  Exchange(write.states);
  EXPECT_EQ(Memory()[0x1A5C3], 0x5A);
  EXPECT_EQ(Memory()[0x00000], 0xA5);
  EXPECT_EQ(Memory()[0x0A5C3], 0xFF);

  Sequence read;
  read.Read(0x1A5C3);
  std::vector<uint8_t> samples = Exchange(read.states);
  int value = 0;
  for (size_t at : read.reads) value = value << 1 | ((samples[at] & 0x40) != 0 ? 0 : 1);
  EXPECT_EQ(value, 0x5A);
  EXPECT_EQ(Counts().dataWithControl, 0u);
}

// FTDI's own example: each sample is the pins before the byte that follows it is put out.
TEST_F(FtdiStandIn, SynchronousModeSamplesThePinsBeforeEachByte) {
  Start("232h");
  ASSERT_EQ(ftdi.ftdi_usb_open_string(context, "i:0x0403:0x6014"), 0);
  ASSERT_EQ(ftdi.ftdi_set_bitmode(context, 0x3F, BITMODE_SYNCBB), 0);
  std::vector<uint8_t> samples = Exchange({0x15, 0x2A, 0x2A});
  // Outputs as written, bit 6 pin 11 (high while the emulator shows 0), bit 7 pulled up.
  EXPECT_EQ(samples, (std::vector<uint8_t>{0xFF, 0xD5, 0xEA}));
  unsigned char pins = 0;
  ASSERT_EQ(ftdi.ftdi_read_pins(context, &pins), 0);
  EXPECT_EQ(pins, 0xEA);
  EXPECT_EQ(Counts().pins, 0xEAu);
}

// Without reads the chip keeps one sample per byte until its buffer to the host is full; its
// buffer from the host holds what comes after. A write beyond both fails at the USB time-out.
TEST_F(FtdiStandIn, AWriteTheChipCannotTakeFailsAfterTheTimeOut) {
  struct Case {
    const char* chip;
    const char* open;
    int bytes;
    bool takes;
    uint64_t states;  // one for each sample the chip can keep
  };
  for (Case c : {Case{"232r", "i:0x0403:0x6001", 384, true, 128},
                 Case{"232r", "i:0x0403:0x6001", 385, false, 128},
                 Case{"232h", "i:0x0403:0x6014", 2048, true, 1024},
                 Case{"232h", "i:0x0403:0x6014", 2049, false, 1024},
                 Case{"2232h", "i:0x0403:0x6010", 8192, true, 4096},
                 Case{"2232h", "i:0x0403:0x6010", 8193, false, 4096}}) {
    SCOPED_TRACE(std::string(c.chip) + " " + std::to_string(c.bytes));
    std::filesystem::remove(FtdiCountsPath(dir, 0));
    Start(c.chip);
    ASSERT_EQ(ftdi.ftdi_usb_open_string(context, c.open), 0);
    ASSERT_EQ(ftdi.ftdi_set_bitmode(context, 0x3F, BITMODE_SYNCBB), 0);
    uint64_t before = Counts().virtualNs;
    std::vector<uint8_t> states(c.bytes, 0x3F);
    int written = ftdi.ftdi_write_data(context, states.data(), c.bytes);
    FtdiStandInCounts counts = Counts();
    EXPECT_EQ(written, c.takes ? c.bytes : -1);
    EXPECT_EQ(counts.refusedWrites, c.takes ? 0u : 1u);
    EXPECT_EQ(counts.states, c.states);
    EXPECT_EQ(counts.virtualNs - before >= 5'000'000'000u, !c.takes);
    ftdi.ftdi_free(context);
    context = nullptr;
  }
}

// The state time is 16 (FT232R) or 5 (H chips) ticks of the chip's baud rate, which libftdi sets
// to 4 times the rate asked for once bit-bang is on.
TEST_F(FtdiStandIn, EachStateTakesTheTimeTheBaudRateGives) {
  struct Case {
    const char* chip;
    const char* open;
    bool rateAfterMode;
    int baudrate;
    uint64_t statePs;
  };
  for (Case c : {Case{"232r", "i:0x0403:0x6001", true, 15625, 1'000'000},
                 Case{"232r", "i:0x0403:0x6001", false, 62500, 1'000'000},
                 Case{"232h", "i:0x0403:0x6014", true, 250000, 200'000},
                 Case{"232h", "i:0x0403:0x6014", false, 250000, 800'000}}) {
    SCOPED_TRACE(std::string(c.chip) + " " + std::to_string(c.baudrate));
    std::filesystem::remove(FtdiCountsPath(dir, 0));
    Start(c.chip);
    ASSERT_EQ(ftdi.ftdi_usb_open_string(context, c.open), 0);
    if (!c.rateAfterMode) {
      ASSERT_EQ(ftdi.ftdi_set_baudrate(context, c.baudrate), 0);
    }
    ASSERT_EQ(ftdi.ftdi_set_bitmode(context, 0x3F, BITMODE_BITBANG), 0);
    if (c.rateAfterMode) {
      ASSERT_EQ(ftdi.ftdi_set_baudrate(context, c.baudrate), 0);
    }
    EXPECT_EQ(Counts().statePs, c.statePs);
    uint64_t before = Counts().virtualNs;
    std::vector<uint8_t> states(10000, 0x3F);
    ASSERT_EQ(ftdi.ftdi_write_data(context, states.data(), 10000), 10000);
    ASSERT_EQ(ftdi.ftdi_usb_close(context), 0);
    EXPECT_EQ(Counts().virtualNs - before, 10000 * c.statePs / 1000);
    ftdi.ftdi_free(context);
    context = nullptr;
  }
}

// Reading beside writing keeps the chip going: a stream costs its states and one round trip for
// the last short packet; reading only after writing costs a round trip per read that waits.
TEST_F(FtdiStandIn, OverlappedTransfersCostTheStatesAndOneRoundTrip) {
  Start("232r");
  Open(BITMODE_SYNCBB, 15625);
  uint64_t before = Counts().virtualNs;
  std::vector<uint8_t> states(20000, 0x3F);
  Exchange(states);
  FtdiStandInCounts counts = Counts();
  EXPECT_EQ(counts.refusedWrites, 0u);
  EXPECT_EQ(counts.samples, 20000u);
  EXPECT_EQ(counts.roundTrips - 5, 1u);  // open's reset and baud rate, mode, baud rate, latency
  EXPECT_GE(counts.virtualNs - before, 20'000'000u);
  EXPECT_LE(counts.virtualNs - before, 20'000'000u + 1'000'000u + 62'000u);

  std::vector<uint8_t> few(100, 0x3F), samples(100);
  before = counts.virtualNs;
  ASSERT_EQ(ftdi.ftdi_write_data(context, few.data(), 100), 100);
  ASSERT_EQ(ftdi.ftdi_read_data(context, samples.data(), 100), 100);
  EXPECT_EQ(Counts().roundTrips - counts.roundTrips, 1u);
  // The first whole packet leaves with the 62nd sample, the rest a round trip after it; with the
  // chip's own latency timer of 16 ms, when that runs out.
  EXPECT_EQ(Counts().virtualNs - before, 61'000u + 1'000'000u);
  ASSERT_EQ(ftdi.ftdi_set_latency_timer(context, 16), 0);
  before = Counts().virtualNs;
  ASSERT_EQ(ftdi.ftdi_write_data(context, few.data(), 100), 100);
  ASSERT_EQ(ftdi.ftdi_read_data(context, samples.data(), 100), 100);
  EXPECT_EQ(Counts().virtualNs - before, 61'000u + 16'000'000u);
}

TEST_F(FtdiStandIn, AStateThatMovesDataAndControlAtOnceIsCounted) {
  Start("232r");
  Open(BITMODE_BITBANG, 15625);
  // Idle, data first then the clock, then both at once.
  std::vector<uint8_t> states = {0x03 | 0x0B << 2, 0x02 | 0x0B << 2, 0x02 | 0x08 << 2,
                                 0x03 | 0x0B << 2};
  ASSERT_EQ(ftdi.ftdi_write_data(context, states.data(), 4), 4);
  ASSERT_EQ(ftdi.ftdi_usb_close(context), 0);
  EXPECT_EQ(Counts().dataWithControl, 1u);
}

// Asynchronous bit-bang keeps no samples: a submitted read gets nothing and gives up when the
// read time-out has passed with nothing.
TEST_F(FtdiStandIn, AReadThatNeverGetsSamplesFailsAfterTheTimeOut) {
  Start("232r");
  Open(BITMODE_BITBANG, 15625);
  uint64_t before = Counts().virtualNs;
  std::vector<uint8_t> samples(10);
  ftdi_transfer_control* read = ftdi.ftdi_read_data_submit(context, samples.data(), 10);
  EXPECT_EQ(ftdi.ftdi_transfer_data_done(read), -1);
  EXPECT_GE(Counts().virtualNs - before, 5'000'000'000u);
  EXPECT_EQ(ftdi.ftdi_read_data(context, samples.data(), 10), 0);
}

// The cable is on channel A: channel B's pins reach no emulator, and its pin 6 is pulled up.
TEST_F(FtdiStandIn, TheSecondChannelOfADualChipIsNotOnTheCable) {
  Start("2232h");
  ASSERT_EQ(ftdi.ftdi_set_interface(context, INTERFACE_B), 0);
  ASSERT_EQ(ftdi.ftdi_usb_open_string(context, "i:0x0403:0x6010"), 0);
  ASSERT_EQ(ftdi.ftdi_set_bitmode(context, 0x3F, BITMODE_SYNCBB), 0);
  Sequence write;
  write.Write(0x00100, 0x00);
  write.ReadStatus();
  write.Control(0x08);
  std::vector<uint8_t> samples = Exchange(write.states);
  EXPECT_EQ(Memory()[0x00100], 0xFF);
  EXPECT_EQ(samples[write.reads[0]] & 0x40, 0x40);
  EXPECT_EQ(Counts().states, write.states.size());
}

TEST_F(FtdiStandIn, AdaptersAreListedAndOpenedAsLibftdiDoes) {
  Start("232r;serial=A1B2;bus=3;addr=7,232h");
  ftdi_device_list* list = nullptr;
  ASSERT_EQ(ftdi.ftdi_usb_find_all(context, &list, 0, 0), 2);
  char description[64], serial[64];
  ASSERT_EQ(ftdi.ftdi_usb_get_strings(context, list->dev, nullptr, 0, description, 64, serial, 64),
            0);
  EXPECT_STREQ(description, "FT232R USB UART");
  EXPECT_STREQ(serial, "A1B2");
  EXPECT_EQ(ftdi.libusb_get_bus_number(list->dev), 3);
  EXPECT_EQ(ftdi.libusb_get_device_address(list->dev), 7);
  ASSERT_EQ(ftdi.ftdi_usb_get_strings(context, list->next->dev, nullptr, 0, nullptr, 0, serial, 64),
            0);
  EXPECT_STREQ(serial, "KV00001");
  ftdi.ftdi_list_free(&list);
  EXPECT_EQ(Counts(0).finds, 1u);

  struct Case {
    const char* device;
    int result;
  };
  for (Case c : {Case{"d:3/7", 0}, Case{"s:0x0403:0x6014:KV00001", 0}, Case{"i:0x0403:0x6014", 0},
                 Case{"i:0x0403:0x6001:1", -3}, Case{"i:0403:6001", -3},  // octal, decimal
                 Case{"s:0x0403:0x6001:XX", -3}, Case{"x:1", -11}}) {
    SCOPED_TRACE(c.device);
    EXPECT_EQ(ftdi.ftdi_usb_open_string(context, c.device), c.result);
    ftdi.ftdi_usb_close(context);
    EXPECT_EQ(context->usb_dev, nullptr);
  }
}

TEST_F(FtdiStandIn, RefusedAndPulledAdaptersFailAsLibusbReportsThem) {
  Start("232r,232r,232r", "ftdi0:open=EACCES,ftdi2:unplug=5");
  EXPECT_EQ(ftdi.ftdi_get_error_string(context), nullptr);  // no call has failed yet
  files.WriteFile("ftdi1.held", std::string());
  EXPECT_EQ(ftdi.ftdi_usb_open_string(context, "d:1/10"), -4);
  EXPECT_EQ(ftdi.ftdi_usb_open_string(context, "d:1/11"), -5);
  ASSERT_EQ(ftdi.ftdi_usb_open_string(context, "d:1/12"), 0);          // its reset and baud rate: 2
  ASSERT_EQ(ftdi.ftdi_set_bitmode(context, 0x3F, BITMODE_SYNCBB), 0);  // 3
  std::vector<uint8_t> states(100, 0x3F), samples(100);
  ASSERT_EQ(ftdi.ftdi_write_data(context, states.data(), 100), 100);  // 4
  EXPECT_LT(ftdi.ftdi_read_data(context, samples.data(), 100), 0);    // 5: pulled
  EXPECT_EQ(ftdi.ftdi_write_data_submit(context, states.data(), 100), nullptr);
  EXPECT_EQ(ftdi.ftdi_write_data(context, states.data(), 100), -1);
  EXPECT_STREQ(ftdi.ftdi_get_error_string(context), "usb bulk write failed");
  ftdi.ftdi_usb_close(context);
  ftdi_device_list* list = nullptr;
  EXPECT_EQ(ftdi.ftdi_usb_find_all(context, &list, 0, 0), 2);
  ftdi.ftdi_list_free(&list);
  EXPECT_EQ(Counts(0).openFailures, 1u);
  EXPECT_EQ(Counts(1).openFailures, 1u);
}

}  // namespace
}  // namespace kavlo::test
