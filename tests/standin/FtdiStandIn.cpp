// A stand-in for libftdi1, loaded with LD_PRELOAD in front of the real library. It models FTDI
// USB adapters (FT232R, FT232H, FT2232H) with the emulator on a bit-bang cable: the chip's
// buffers, its asynchronous and synchronous bit-bang modes and their timing on a virtual clock,
// and the cable's pins driving the simulated emulator's device model, whose memory lives in a
// file the test reads. What it counts goes to a file beside it. FtdiStandIn.h and the notes at
// the top of each part say what is modelled; every time is virtual, nothing sleeps.
//
// STANDIN_DIR                folder of the memory and count files (required)
// STANDIN_FTDI_ADAPTERS      the adapters plugged in: CHIP[;key=value...],... with CHIP 232r,
//                            232h or 2232h and keys vid, pid, serial, desc, bus, addr (hex ids);
//                            "none" for no adapter (default: one 232r)
// STANDIN_FTDI_FAULTS        ftdiN:open=EACCES (no permission), ftdiN:claim=EBUSY (claimed by
//                            another program), ftdiN:unplug=K (pulled at the K-th USB transfer of
//                            this process, from 1)
// STANDIN_FTDI_ROUNDTRIP_NS  what a read that waits for the chip costs (default: 1 ms on an
//                            FT232R, 125 us on the H chips)
// While ftdiN.held is in STANDIN_DIR another program holds adapter N; while ftdiN.unplugged is
// there, adapter N is not plugged in.
#include "FtdiStandIn.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <libftdi1/ftdi.h>
#include <libusb-1.0/libusb.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "StandInMap.h"
#include "platform/ports/SimulatedEmulator.h"

namespace {

using kavlo::test::FtdiStandInAdapterCount;
using kavlo::test::FtdiStandInCounts;
using kavlo::test::MapFile;

constexpr double Never = std::numeric_limits<double>::infinity();

// What sets one chip apart from another. The bit-bang clock is clockMultiple times the chip's
// baud rate: 16 on the FT232R (FTDI AN_232R-01), 5 on the H chips (their 60 MHz clock over the
// 12 MHz from which their baud rates are divided). Buffers are the chip's own, as FTDI's data
// sheets give them: host to chip (what FTDI calls the receive buffer) and chip to host
// (transmit); an FT2232H has 4 KiB each on each channel.
struct ChipKind {
  const char* name;
  ftdi_chip_type type;
  int pid;
  const char* description;
  int toChip, toHost;  // buffer bytes
  int packet;          // USB packet bytes, two of them modem status
  double baudBase;     // Hz the baud rate divisor divides
  double clockMultiple;
  int maxBaud;
  double roundTripNs;
  int channels;
};

const ChipKind Chips[] = {
    {"232r", TYPE_R, 0x6001, "FT232R USB UART", 256, 128, 64, 3e6, 16, 3000000, 1e6, 1},
    {"232h", TYPE_232H, 0x6014, "Single RS232-HS", 1024, 1024, 512, 12e6, 5, 12000000, 125e3, 1},
    {"2232h", TYPE_2232H, 0x6010, "Dual RS232-HS", 4096, 4096, 512, 12e6, 5, 12000000, 125e3, 2},
};

// One transfer a program asked for: a write of states or a read of samples. Each is made of USB
// transfers of the context's chunk size, one after the other, as libftdi makes them.
struct Transfer : ftdi_transfer_control {
  bool toChip = false;
  bool stopWhenEmpty = false;  // a plain read ends when a USB transfer brings nothing
  bool failed = false;
  int error = -1;
  // The USB transfer under way.
  bool active = false;
  double startNs = 0;
  int chunkEnd = 0;     // writes: where this USB transfer ends
  int packetsLeft = 0;  // reads: packets this USB transfer still takes
  int payloadNow = 0;   // reads: bytes this USB transfer brought
  double dataNs = 0;    // reads: when a USB transfer last brought something
};

struct Adapter {
  const ChipKind* chip = nullptr;
  int index = 0;
  int vid = 0x0403, pid = 0;
  std::string serial, description, manufacturer = "FTDI";
  uint8_t bus = 1, address = 0;
  // Faults.
  bool noPermission = false, claimedElsewhere = false;
  uint64_t unplugAt = 0, transfersHere = 0;
  bool pin11Unwired = false;         // the cable's pin 11 not wired: bit 6 reads its pull-up
  uint8_t stuckLow = 0;              // data lines that read low at the emulator (a loose wire)
  uint64_t stuckFrom = 0;            // from this state of the adapter (counts.states)
  uint64_t stuckFor = ~uint64_t{0};  // for this many states
  std::string held, unpluggedPath;
  // Shared with the tests.
  FtdiStandInCounts* counts = nullptr;
  kavlo::SimulatedEmulator emulator;
  // The process's view.
  ftdi_context* openBy = nullptr;
  double roundTripNs = 0;
  double now = 0;  // the virtual clock, in ns
  // The chip.
  std::deque<uint8_t> toChip, toHost, host;  // host: what libftdi holds read ahead
  double nextStateNs = 0, statePeriodNs = 1000, uartByteNs = 10000, lastPacketNs = 0;
  uint8_t latch = 0xFF, mask = 0, mode = BITMODE_RESET;
  int interface = 0;
  std::deque<Transfer*> writes, reads;
  int usbToken = 0;  // its address is the adapter's libusb_device
};

Adapter Adapters[FtdiStandInAdapterCount];
int AdapterCount = 0;
bool Ready = false;

std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(by, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

void Configure(Adapter& a, const std::string& entry) {
  std::vector<std::string> parts = Split(entry, ';');
  a.chip = &Chips[0];
  for (const ChipKind& kind : Chips) {
    if (!parts.empty() && parts[0] == kind.name) a.chip = &kind;
  }
  a.pid = a.chip->pid;
  a.description = a.chip->description;
  a.serial = "KV0000" + std::to_string(a.index);
  a.address = static_cast<uint8_t>(10 + a.index);
  for (size_t i = 1; i < parts.size(); ++i) {
    size_t eq = parts[i].find('=');
    if (eq == std::string::npos) continue;
    std::string key = parts[i].substr(0, eq), value = parts[i].substr(eq + 1);
    if (key == "vid") a.vid = static_cast<int>(std::strtol(value.c_str(), nullptr, 16));
    if (key == "pid") a.pid = static_cast<int>(std::strtol(value.c_str(), nullptr, 16));
    if (key == "serial") a.serial = value;
    if (key == "desc") a.description = value;
    if (key == "bus") a.bus = static_cast<uint8_t>(std::atoi(value.c_str()));
    if (key == "addr") a.address = static_cast<uint8_t>(std::atoi(value.c_str()));
  }
}

void ReadFaults() {
  for (const std::string& fault : Split(Env("STANDIN_FTDI_FAULTS"), ',')) {
    // ftdiN:kind=value
    if (fault.rfind("ftdi", 0) != 0 || fault.size() < 7 || fault[5] != ':') continue;
    int n = fault[4] - '0';
    size_t eq = fault.find('=');
    if (n < 0 || n >= AdapterCount || eq == std::string::npos) continue;
    std::string kind = fault.substr(6, eq - 6), value = fault.substr(eq + 1);
    if (kind == "open") Adapters[n].noPermission = true;
    if (kind == "claim") Adapters[n].claimedElsewhere = true;
    if (kind == "unplug") Adapters[n].unplugAt = std::strtoull(value.c_str(), nullptr, 10);
    if (kind == "pin11" && value == "unwired") Adapters[n].pin11Unwired = true;
    // stuck=Dk@K[+N]: data line k reads low at the emulator from the K-th state on (for N).
    if (kind == "stuck" && value.size() > 3 && value[0] == 'D' && value[2] == '@') {
      Adapters[n].stuckLow = static_cast<uint8_t>(1u << (value[1] - '0'));
      char* end = nullptr;
      Adapters[n].stuckFrom = std::strtoull(value.c_str() + 3, &end, 10);
      if (*end == '+') Adapters[n].stuckFor = std::strtoull(end + 1, nullptr, 10);
    }
  }
}

void SetUp() {
  if (Ready) return;
  Ready = true;
  std::string dir = Env("STANDIN_DIR");
  if (dir.empty()) return;
  std::string list = Env("STANDIN_FTDI_ADAPTERS");
  if (list.empty()) list = "232r";
  std::vector<std::string> entries = list == "none" ? std::vector<std::string>{} : Split(list, ',');
  AdapterCount = std::min<int>(static_cast<int>(entries.size()), FtdiStandInAdapterCount);
  std::string roundTrip = Env("STANDIN_FTDI_ROUNDTRIP_NS");
  for (int i = 0; i < AdapterCount; ++i) {
    Adapter& a = Adapters[i];
    a = Adapter{};
    a.index = i;
    Configure(a, entries[i]);
    a.roundTripNs = roundTrip.empty() ? a.chip->roundTripNs : std::atof(roundTrip.c_str());
    a.held = kavlo::test::FtdiHeldPath(dir, i);
    a.unpluggedPath = kavlo::test::FtdiUnpluggedPath(dir, i);
    a.emulator.memory = static_cast<uint8_t*>(
        MapFile(kavlo::test::FtdiMemoryPath(dir, i), kavlo::EmulatorMemorySize, 0xFF));
    a.counts = static_cast<FtdiStandInCounts*>(
        MapFile(kavlo::test::FtdiCountsPath(dir, i), sizeof(FtdiStandInCounts), 0));
    if (a.emulator.memory == nullptr || a.counts == nullptr) std::abort();
    // A new counts file is all zero: give it the power-up values of its header.
    if (a.counts->latencyTimer == 0 && a.counts->pins == 0 && a.counts->latch == 0) {
      *a.counts = FtdiStandInCounts{};
    }
  }
  ReadFaults();
}

bool Exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

bool Present(const Adapter& a) {
  return !Exists(a.unpluggedPath);
}

Adapter* OfDevice(libusb_device* dev) {
  for (int i = 0; i < AdapterCount; ++i) {
    if (dev == reinterpret_cast<libusb_device*>(&Adapters[i].usbToken)) return &Adapters[i];
  }
  return nullptr;
}

libusb_device* DeviceOf(Adapter& a) {
  return reinterpret_cast<libusb_device*>(&a.usbToken);
}

// The adapter a context has open; null when it has none.
Adapter* OfContext(ftdi_context* ftdi) {
  if (ftdi == nullptr || ftdi->usb_dev == nullptr) return nullptr;
  for (int i = 0; i < AdapterCount; ++i) {
    if (Adapters[i].openBy == ftdi) return &Adapters[i];
  }
  return nullptr;
}

int Fail(ftdi_context* ftdi, int code, const char* text) {
  if (ftdi != nullptr) ftdi->error_str = text;
  return code;
}

// The cable is on the chip's first channel; a second channel's pins go nowhere.
bool Wired(const Adapter& a) {
  return a.interface == 0;
}

// ---- The cable and the emulator ----------------------------------------------------------------
// Bits 0 and 1 carry data bits 0 and 1, bits 2 to 5 control bits 0 to 3 as connector levels
// (control bits 0, 1 and 3 are inverted on a printer port's connector), bit 6 reads pin 11, whose
// level is the inverse of status bit 7. Bit 7 is an unused input. Inputs read high (pull-ups).

constexpr uint8_t ControlInverted = 0x0B;

uint8_t Levels(const Adapter& a) {
  bool bitBang = a.mode == BITMODE_BITBANG || a.mode == BITMODE_SYNCBB;
  uint8_t outputs = bitBang ? a.mask : 0;
  uint8_t pin11 = Wired(a) && !a.pin11Unwired && (a.emulator.In(1) & 0x80) != 0 ? 0 : 0x40;
  uint8_t inputs = static_cast<uint8_t>(0xBF | pin11);
  uint8_t driven = bitBang ? a.latch : 0xFF;
  return static_cast<uint8_t>((driven & outputs) | (inputs & ~outputs));
}

// The emulator sees its lines change: each register it would have been written as a printer
// port's register, data first. A state that moves a data line with a control line is counted.
void Drive(Adapter& a) {
  if (!Wired(a)) return;
  uint8_t levels = Levels(a);
  a.counts->pins = levels;
  uint32_t data = levels & 0x03u;
  uint64_t state = a.counts->states;
  if (state >= a.stuckFrom && state - a.stuckFrom < a.stuckFor) data &= ~uint32_t{a.stuckLow};
  uint32_t control = ((levels >> 2) & 0x0Fu) ^ ControlInverted;
  bool dataMoves = data != a.emulator.data, controlMoves = control != a.emulator.control;
  if (dataMoves && controlMoves) ++a.counts->dataWithControl;
  if (dataMoves) a.emulator.Out(0, static_cast<uint8_t>(data));
  if (controlMoves) a.emulator.Out(2, static_cast<uint8_t>(control));
}

void LoadEmulator(Adapter& a) {
  const uint64_t* r = a.counts->emulator;
  kavlo::SimulatedEmulator& e = a.emulator;
  if (r[7] == 0) {
    // First power-up: the lines are as the pins hold them, and nothing was clocked in.
    uint8_t levels = static_cast<uint8_t>(a.counts->pins);
    e.data = levels & 0x03u;
    e.control = ((levels >> 2) & 0x0Fu) ^ ControlInverted;
    return;
  }
  e.data = static_cast<uint32_t>(r[0]);
  e.control = static_cast<uint32_t>(r[1]);
  e.frame = static_cast<uint32_t>(r[2]);
  e.address = static_cast<uint32_t>(r[3]);
  e.value = static_cast<uint32_t>(r[4]);
  e.output = static_cast<uint32_t>(r[5]);
  e.bankPending = static_cast<uint32_t>(r[6]);
}

void SaveEmulator(Adapter& a) {
  uint64_t* r = a.counts->emulator;
  const kavlo::SimulatedEmulator& e = a.emulator;
  r[0] = e.data;
  r[1] = e.control;
  r[2] = e.frame;
  r[3] = e.address;
  r[4] = e.value;
  r[5] = e.output;
  r[6] = e.bankPending;
  r[7] = 1;
  a.counts->latch = a.latch;
  a.counts->mode = a.mode;
  a.counts->directionMask = a.mask;
}

// ---- The chip on the virtual clock
// ---------------------------------------------------------------

bool Runs(const Adapter& a) {
  if (a.toChip.empty()) return false;
  if (a.mode == BITMODE_BITBANG || a.mode == BITMODE_RESET) return true;
  return a.mode == BITMODE_SYNCBB && static_cast<int>(a.toHost.size()) < a.chip->toHost;
}

// One state: in synchronous mode the pins are sampled first, then the byte is put out.
void PutOutState(Adapter& a) {
  a.now = std::max(a.now, a.nextStateNs);
  if (a.mode == BITMODE_RESET) {
    // Out of bit-bang mode the byte leaves as a character on TXD, which clocks nothing.
    a.toChip.pop_front();
    a.nextStateNs = a.now + a.uartByteNs;
    return;
  }
  if (a.mode == BITMODE_SYNCBB) {
    a.toHost.push_back(Levels(a));
    ++a.counts->samples;
  }
  a.latch = a.toChip.front();
  a.toChip.pop_front();
  ++a.counts->states;
  Drive(a);
  a.nextStateNs = a.now + a.statePeriodNs;
}

int Payload(const Adapter& a) {
  return a.chip->packet - 2;
}

// A USB transfer begins; the K-th of the process on an adapter to be pulled finds it gone.
bool StartUsb(Adapter& a) {
  ++a.transfersHere;
  if (a.unplugAt != 0 && a.transfersHere >= a.unplugAt && Present(a)) {
    a.counts->unplugged = 1;
    int fd = ::open(a.unpluggedPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
  return Present(a);
}

void Finish(Transfer* t, bool failed) {
  t->completed = 1;
  t->failed = failed;
  t->active = false;
}

// The adapter is gone, or the program let go: what is under way fails; a pulled chip also loses
// what its buffers held.
void FailAll(Adapter& a) {
  if (!Present(a)) {
    a.toChip.clear();
    a.toHost.clear();
  }
  for (Transfer* t : a.writes) Finish(t, true);
  for (Transfer* t : a.reads) Finish(t, true);
  a.writes.clear();
  a.reads.clear();
}

void StartWriteChunk(Adapter& a, Transfer* t) {
  ftdi_context* ftdi = t->ftdi;
  if (!StartUsb(a)) {
    FailAll(a);
    return;
  }
  t->active = true;
  t->startNs = a.now;
  t->chunkEnd = std::min<int>(t->size, t->offset + static_cast<int>(ftdi->writebuffer_chunksize));
}

void StartReadChunk(Adapter& a, Transfer* t) {
  ftdi_context* ftdi = t->ftdi;
  if (!StartUsb(a)) {
    FailAll(a);
    return;
  }
  t->active = true;
  t->startNs = a.now;
  t->packetsLeft = std::max<int>(1, static_cast<int>(ftdi->readbuffer_chunksize) / a.chip->packet);
  t->payloadNow = 0;
}

// Hands what libftdi holds read ahead to the read at the head; true when that read is complete.
bool TakeReadAhead(Adapter& a, Transfer* t) {
  while (t->offset < t->size && !a.host.empty()) {
    t->buf[t->offset++] = a.host.front();
    a.host.pop_front();
    ++a.counts->bytesRead;
  }
  return t->offset == t->size;
}

// A USB read transfer ends: its bytes go to the read, the rest stays read ahead.
void EndReadChunk(Adapter& a, Transfer* t) {
  ++a.counts->transfers;
  ++a.counts->readTransfers;
  t->active = false;
  bool whole = TakeReadAhead(a, t);
  if (whole || (t->stopWhenEmpty && t->payloadNow == 0)) {
    Finish(t, false);
    a.reads.pop_front();
    return;
  }
  // A submitted read waits on through empty transfers; after the read time-out with nothing
  // (where libftdi would wait for ever) it fails.
  if (t->payloadNow != 0) t->dataNs = a.now;
  if (a.now - t->dataNs >= t->ftdi->usb_read_timeout * 1e6) {
    t->error = LIBUSB_ERROR_TIMEOUT;
    Finish(t, true);
    a.reads.pop_front();
    return;
  }
  StartReadChunk(a, t);
}

// Moves what can move now: writes into the chip's buffer, whole packets out of it.
void Move(Adapter& a) {
  while (!a.writes.empty()) {
    Transfer* t = a.writes.front();
    if (!t->active) StartWriteChunk(a, t);
    if (a.writes.empty()) return;  // the adapter is gone
    bool stuck = false;
    while (t->offset < t->chunkEnd) {
      int room = a.chip->toChip - static_cast<int>(a.toChip.size());
      int packet = std::min(a.chip->packet, t->chunkEnd - t->offset);
      if (packet > room) {
        stuck = true;
        break;
      }
      a.toChip.insert(a.toChip.end(), t->buf + t->offset, t->buf + t->offset + packet);
      t->offset += packet;
    }
    if (stuck) break;
    ++a.counts->transfers;
    ++a.counts->writeTransfers;
    t->active = false;
    if (t->offset < t->size) continue;
    Finish(t, false);
    a.writes.pop_front();
  }
  while (!a.reads.empty()) {
    Transfer* t = a.reads.front();
    if (!t->active) {
      if (TakeReadAhead(a, t)) {
        Finish(t, false);
        a.reads.pop_front();
        continue;
      }
      StartReadChunk(a, t);
      if (a.reads.empty()) return;
    }
    while (t->active && t->packetsLeft > 0 && static_cast<int>(a.toHost.size()) >= Payload(a)) {
      a.host.insert(a.host.end(), a.toHost.begin(), a.toHost.begin() + Payload(a));
      a.toHost.erase(a.toHost.begin(), a.toHost.begin() + Payload(a));
      t->payloadNow += Payload(a);
      a.lastPacketNs = a.now;
      if (--t->packetsLeft == 0) EndReadChunk(a, t);
    }
    if (t->active) break;
  }
}

// The chip's short packet: when it has held less than a packet until its latency timer ran out
// (at least a round trip), what it holds goes to the host (maybe nothing but the status bytes),
// and the read transfer ends.
double ShortPacketNs(const Adapter& a) {
  if (a.reads.empty() || !a.reads.front()->active) return Never;
  double wait = std::max(a.roundTripNs, static_cast<double>(a.counts->latencyTimer) * 1e6);
  return std::max(a.reads.front()->startNs, a.lastPacketNs) + wait;
}

double WriteTimeoutNs(const Adapter& a) {
  if (a.writes.empty() || !a.writes.front()->active) return Never;
  return a.writes.front()->startNs + a.writes.front()->ftdi->usb_write_timeout * 1e6;
}

// Runs the chip and the transfers under way until target is complete, or, with no target, until
// the clock reads untilNs.
void Run(Adapter& a, Transfer* target, double untilNs) {
  for (;;) {
    Move(a);
    if (target != nullptr ? target->completed != 0 : a.now >= untilNs) break;
    if (Runs(a) && a.nextStateNs < a.now) a.nextStateNs = a.now;
    double chipAt = Runs(a) ? a.nextStateNs : Never;
    double shortAt = ShortPacketNs(a), timeoutAt = WriteTimeoutNs(a);
    double others = std::min({shortAt, timeoutAt, target != nullptr ? Never : untilNs});
    if (chipAt != Never && chipAt <= others) {
      // States until something else can move: room for the next packet of a write, a whole
      // packet for a read, or the next event.
      int wantRoom = a.writes.empty() ? 0 : a.chip->packet;
      bool reading = !a.reads.empty() && a.reads.front()->active;
      while (Runs(a) && a.nextStateNs <= others) {
        PutOutState(a);
        if (wantRoom != 0 && a.chip->toChip - static_cast<int>(a.toChip.size()) >= wantRoom) break;
        if (reading && static_cast<int>(a.toHost.size()) >= Payload(a)) break;
      }
      continue;
    }
    if (others == Never) break;  // nothing will ever move
    a.now = others;
    if (others == shortAt) {
      Transfer* t = a.reads.front();
      int n = std::min<int>(static_cast<int>(a.toHost.size()), Payload(a));
      a.host.insert(a.host.end(), a.toHost.begin(), a.toHost.begin() + n);
      a.toHost.erase(a.toHost.begin(), a.toHost.begin() + n);
      t->payloadNow += n;
      a.lastPacketNs = a.now;
      ++a.counts->roundTrips;
      EndReadChunk(a, t);
    } else if (others == timeoutAt) {
      Transfer* t = a.writes.front();
      ++a.counts->refusedWrites;
      ++a.counts->transfers;
      ++a.counts->writeTransfers;
      t->error = -1;
      Finish(t, true);
      a.writes.pop_front();
    }
  }
  a.counts->virtualNs = static_cast<uint64_t>(a.now);
  SaveEmulator(a);
}

// A control request (mode, baud rate, pins...): it waits for the chip's answer, one round trip,
// while the chip and the transfers under way go on. False when the adapter is gone.
bool Control(Adapter& a) {
  ++a.counts->controlRequests;
  if (!StartUsb(a)) {
    FailAll(a);
    return false;
  }
  ++a.counts->roundTrips;
  Run(a, nullptr, a.now + a.roundTripNs);
  return true;
}

void DrainAndForget(Adapter& a) {
  FailAll(a);
  // What the chip still holds goes out on its own after the program has let go.
  while (Runs(a)) PutOutState(a);
  a.counts->virtualNs = static_cast<uint64_t>(std::max(a.now, a.nextStateNs));
  SaveEmulator(a);
}

// ---- Contexts, lists, opening
// ----------------------------------------------------------------------

int SetInterface(ftdi_context* ftdi, ftdi_interface interface) {
  if (ftdi == nullptr) return -2;
  if (ftdi->usb_dev != nullptr) {
    return Fail(ftdi, -3, "Interface can not be changed on an already open device");
  }
  struct Endpoints {
    ftdi_interface interface;
    int number, index, in, out;
  };
  static const Endpoints Table[] = {{INTERFACE_ANY, 0, INTERFACE_A, 0x02, 0x81},
                                    {INTERFACE_A, 0, INTERFACE_A, 0x02, 0x81},
                                    {INTERFACE_B, 1, INTERFACE_B, 0x04, 0x83},
                                    {INTERFACE_C, 2, INTERFACE_C, 0x06, 0x85},
                                    {INTERFACE_D, 3, INTERFACE_D, 0x08, 0x87}};
  for (const Endpoints& e : Table) {
    if (e.interface != interface) continue;
    ftdi->interface = e.number;
    ftdi->index = e.index;
    ftdi->in_ep = e.in;
    ftdi->out_ep = e.out;
    return 0;
  }
  return Fail(ftdi, -1, "Unknown interface");
}

int ReadChunksize(ftdi_context* ftdi, unsigned int chunksize) {
  if (ftdi == nullptr) return -1;
  if (chunksize > 16384) chunksize = 16384;  // what Linux takes in one transfer
  auto* buffer = static_cast<unsigned char*>(std::realloc(ftdi->readbuffer, chunksize));
  if (buffer == nullptr) return Fail(ftdi, -1, "out of memory for readbuffer");
  ftdi->readbuffer = buffer;
  ftdi->readbuffer_chunksize = chunksize;
  ftdi->readbuffer_offset = 0;
  ftdi->readbuffer_remaining = 0;
  return 0;
}

int Init(ftdi_context* ftdi) {
  SetUp();
  if (ftdi == nullptr) return -3;
  std::memset(ftdi, 0, sizeof(*ftdi));
  ftdi->usb_read_timeout = 5000;
  ftdi->usb_write_timeout = 5000;
  ftdi->type = TYPE_BM;
  ftdi->baudrate = -1;
  ftdi->bitbang_mode = 1;
  ftdi->writebuffer_chunksize = 4096;
  ftdi->max_packet_size = 0;
  ftdi->module_detach_mode = AUTO_DETACH_SIO_MODULE;
  SetInterface(ftdi, INTERFACE_ANY);
  return ReadChunksize(ftdi, 4096);
}

bool DefaultIds(int vid, int pid) {
  static const int Pids[] = {0x6001, 0x6010, 0x6011, 0x6014, 0x6015};
  return vid == 0x0403 && std::find(std::begin(Pids), std::end(Pids), pid) != std::end(Pids);
}

// Whether another program holds the adapter: the test's file, or another live process.
bool HeldElsewhere(const Adapter& a) {
  if (a.claimedElsewhere || Exists(a.held)) return true;
  if (a.counts->open == 0 || a.counts->openPid == static_cast<uint64_t>(getpid())) return false;
  return kill(static_cast<pid_t>(a.counts->openPid), 0) == 0 || errno == EPERM;
}

// Sets the chip's baud rate as libftdi does: bit-bang multiplies it by 4; the divisor is kept in
// eighths of the chip's base; more than 5 % off is refused.
int SetBaudrate(ftdi_context* ftdi, Adapter& a, int baudrate) {
  if (baudrate <= 0) return Fail(ftdi, -1, "Silly baudrate <= 0.");
  double chipBaud = ftdi->bitbang_enabled != 0 ? 4.0 * baudrate : baudrate;
  double eighths = std::max(8.0, std::round(a.chip->baudBase * 8 / chipBaud));
  eighths = std::min(eighths, 0x3FFF * 8.0 + 7);
  double actual = a.chip->baudBase * 8 / eighths;
  if (std::fabs(actual - chipBaud) > chipBaud * 0.05) {
    return Fail(ftdi, -1,
                "Unsupported baudrate. Note: bitbang baudrates are automatically multiplied by 4");
  }
  if (!Control(a)) return Fail(ftdi, -2, "Setting new baudrate failed");
  a.statePeriodNs = 1e9 / (actual * a.chip->clockMultiple);
  a.uartByteNs = 10e9 / actual;
  a.counts->baudrate = static_cast<uint64_t>(baudrate);
  a.counts->statePs = static_cast<uint64_t>(std::llround(a.statePeriodNs * 1000));
  ftdi->baudrate = static_cast<int>(chipBaud);
  return 0;
}

int OpenDevice(ftdi_context* ftdi, libusb_device* dev) {
  SetUp();
  if (ftdi == nullptr) return -8;
  Adapter* a = OfDevice(dev);
  if (a == nullptr || !Present(*a)) {
    if (a != nullptr) ++a->counts->openFailures;
    return Fail(ftdi, -4, "libusb_open() failed");
  }
  if (a->noPermission) {
    ++a->counts->openFailures;
    return Fail(ftdi, -4, "libusb_open() failed");
  }
  if (a->openBy != nullptr || HeldElsewhere(*a) || ftdi->interface >= a->chip->channels) {
    ++a->counts->openFailures;
    return Fail(ftdi, -5,
                "unable to claim usb device. Make sure the default FTDI driver is not in use");
  }
  a->openBy = ftdi;
  ftdi->usb_dev = reinterpret_cast<libusb_device_handle*>(&a->usbToken);
  ftdi->type = a->chip->type;
  ftdi->max_packet_size = static_cast<unsigned int>(a->chip->packet);
  ftdi->bitbang_enabled = 0;
  a->interface = ftdi->interface;
  a->counts->open = 1;
  a->counts->openPid = static_cast<uint64_t>(getpid());
  ++a->counts->opens;
  // The chip keeps its mode and its pins from before; its buffers were emptied by the reset.
  a->now = std::max(a->now, static_cast<double>(a->counts->virtualNs));
  a->nextStateNs = a->lastPacketNs = a->now;
  a->mode = static_cast<uint8_t>(a->counts->mode);
  a->mask = static_cast<uint8_t>(a->counts->directionMask);
  a->latch = static_cast<uint8_t>(a->counts->latch);
  a->toChip.clear();
  a->toHost.clear();
  a->host.clear();
  LoadEmulator(*a);
  if (!Control(*a)) return Fail(ftdi, -6, "ftdi_usb_reset failed");
  if (SetBaudrate(ftdi, *a, 9600) != 0) return Fail(ftdi, -7, "set baudrate failed");
  return 0;
}

int Close(ftdi_context* ftdi) {
  if (ftdi == nullptr) return -3;
  Adapter* a = OfContext(ftdi);
  int result = 0;
  if (a != nullptr) {
    DrainAndForget(*a);
    if (!Present(*a)) result = Fail(ftdi, -1, "usb_release failed");
    a->openBy = nullptr;
    a->counts->open = 0;
    a->counts->openPid = 0;
    ++a->counts->closes;
  }
  ftdi->usb_dev = nullptr;
  return result;
}

int OpenBusAddress(ftdi_context* ftdi, unsigned bus, unsigned address) {
  SetUp();
  for (int i = 0; i < AdapterCount; ++i) {
    Adapter& a = Adapters[i];
    if (Present(a) && a.bus == bus && a.address == address) return OpenDevice(ftdi, DeviceOf(a));
  }
  return Fail(ftdi, -3, "device not found");
}

int OpenDescIndex(ftdi_context* ftdi, int vendor, int product, const char* description,
                  const char* serial, unsigned int index) {
  SetUp();
  if (ftdi == nullptr) return -11;
  for (int i = 0; i < AdapterCount; ++i) {
    Adapter& a = Adapters[i];
    if (!Present(a) || a.vid != vendor || a.pid != product) continue;
    if (description != nullptr || serial != nullptr) {
      if (a.noPermission) return Fail(ftdi, -4, "usb_open() failed");
      if (description != nullptr && a.description != description) continue;
      if (serial != nullptr && a.serial != serial) continue;
    }
    if (index > 0) {
      --index;
      continue;
    }
    return OpenDevice(ftdi, DeviceOf(a));
  }
  return Fail(ftdi, -3, "device not found");
}

// libftdi's device strings: d:BUS/ADDR, i:VID:PID, i:VID:PID:INDEX, s:VID:PID:SERIAL, numbers
// read as C reads them (0x for hex, a leading 0 for octal).
int OpenString(ftdi_context* ftdi, const char* text) {
  SetUp();
  if (ftdi == nullptr) return -12;
  if (text == nullptr || text[0] == 0 || text[1] != ':') {
    return Fail(ftdi, -11, "illegal description format");
  }
  if (text[0] == 'd') {
    unsigned bus = 0, address = 0;
    if (std::sscanf(text + 2, "%u/%u", &bus, &address) != 2) {
      return Fail(ftdi, -11, "illegal description format");
    }
    return OpenBusAddress(ftdi, bus, address);
  }
  if (text[0] != 'i' && text[0] != 's') return Fail(ftdi, -11, "illegal description format");
  errno = 0;
  const char* start = text + 2;
  char* end = nullptr;
  unsigned long vendor = std::strtoul(start, &end, 0);
  if (*end != ':' || end == start || errno != 0) {
    return Fail(ftdi, -11, "illegal description format");
  }
  start = end + 1;
  unsigned long product = std::strtoul(start, &end, 0);
  if (end == start || errno != 0) return Fail(ftdi, -11, "illegal description format");
  unsigned long index = 0;
  const char* serial = nullptr;
  if (text[0] == 'i' && *end != 0) {
    if (*end != ':') return Fail(ftdi, -11, "illegal description format");
    start = end + 1;
    index = std::strtoul(start, &end, 0);
    if (*end != 0 || end == start || errno != 0) {
      return Fail(ftdi, -11, "illegal description format");
    }
  }
  if (text[0] == 's') {
    if (*end != ':') return Fail(ftdi, -11, "illegal description format");
    serial = end + 1;
  }
  return OpenDescIndex(ftdi, static_cast<int>(vendor), static_cast<int>(product), nullptr, serial,
                       static_cast<unsigned>(index));
}

void CopyString(char* to, int length, const std::string& from) {
  if (to == nullptr || length <= 0) return;
  std::snprintf(to, static_cast<size_t>(length), "%s", from.c_str());
}

int GetStrings(ftdi_context* ftdi, libusb_device* dev, char* manufacturer, int mnfLength,
               char* description, int descLength, char* serial, int serialLength) {
  SetUp();
  if (ftdi == nullptr || dev == nullptr) return Fail(ftdi, -1, "wrong arguments");
  Adapter* a = OfDevice(dev);
  if (a == nullptr || !Present(*a) || a->noPermission) {
    return Fail(ftdi, -4, "libusb_open() failed");
  }
  CopyString(manufacturer, mnfLength, a->manufacturer);
  CopyString(description, descLength, a->description);
  CopyString(serial, serialLength, a->serial);
  return 0;
}

// ---- Reading and writing ------------------------------------------------------------------------

Transfer* Submit(ftdi_context* ftdi, Adapter& a, unsigned char* buf, int size, bool toChip) {
  auto* t = new Transfer{};
  t->completed = 0;
  t->buf = buf;
  t->size = size;
  t->offset = 0;
  t->ftdi = ftdi;
  t->transfer = nullptr;
  t->toChip = toChip;
  if (!Present(a)) {
    Finish(t, true);
    return t;
  }
  t->dataNs = a.now;
  (toChip ? a.writes : a.reads).push_back(t);
  Move(a);
  return t;
}

// libusb refuses to submit a transfer to a device that is gone: libftdi then gives no transfer
// (and says nothing in its error string).
ftdi_transfer_control* Submitted(Transfer* t) {
  if (!t->failed) return t;
  delete t;
  return nullptr;
}

// Waits for a transfer; its bytes, or below 0 when it failed.
int Done(Adapter* a, Transfer* t) {
  if (a != nullptr && t->completed == 0) Run(*a, t, 0);
  int result = t->failed || t->completed == 0 ? t->error : t->offset;
  delete t;
  return result;
}

int WriteData(ftdi_context* ftdi, const unsigned char* buf, int size) {
  Adapter* a = OfContext(ftdi);
  if (a == nullptr) return Fail(ftdi, -666, "USB device unavailable");
  if (size <= 0) return 0;
  Transfer* t = Submit(ftdi, *a, const_cast<unsigned char*>(buf), size, true);
  int result = Done(a, t);
  return result < 0 ? Fail(ftdi, -1, "usb bulk write failed") : result;
}

int ReadData(ftdi_context* ftdi, unsigned char* buf, int size) {
  Adapter* a = OfContext(ftdi);
  if (a == nullptr) return Fail(ftdi, -666, "USB device unavailable");
  if (size <= 0) return 0;
  Transfer* t = Submit(ftdi, *a, buf, size, false);
  t->stopWhenEmpty = true;
  t->error = LIBUSB_ERROR_NO_DEVICE;
  int result = Done(a, t);
  return result < 0 ? Fail(ftdi, result, "usb bulk read failed") : result;
}

int SetBitmode(ftdi_context* ftdi, unsigned char bitmask, unsigned char mode) {
  Adapter* a = OfContext(ftdi);
  if (a == nullptr) return Fail(ftdi, -2, "USB device unavailable");
  if (!Control(*a)) {
    return Fail(ftdi, -1, "unable to configure bitbang mode. Perhaps not a BM/2232C type chip?");
  }
  a->mode = mode;
  a->mask = bitmask;
  ftdi->bitbang_mode = mode;
  ftdi->bitbang_enabled = mode == BITMODE_RESET ? 0 : 1;
  Drive(*a);
  SaveEmulator(*a);
  a->counts->mode = mode;
  a->counts->directionMask = bitmask;
  return 0;
}

using Purge = void (*)(Adapter&);

int PurgeWith(ftdi_context* ftdi, Purge purge, const char* failure) {
  Adapter* a = OfContext(ftdi);
  if (a == nullptr) return Fail(ftdi, -2, "USB device unavailable");
  if (!Control(*a)) return Fail(ftdi, -1, failure);
  purge(*a);
  return 0;
}

void PurgeSamples(Adapter& a) {
  a.toHost.clear();
  a.host.clear();
}
void PurgeStates(Adapter& a) {
  a.toChip.clear();
}
void PurgeBoth(Adapter& a) {
  PurgeSamples(a);
  PurgeStates(a);
}

template <typename Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

// Reads the environment afresh: for tests that load the stand-in into their own process.
void kavlo_ftdi_standin_reload() {
  for (int i = 0; i < AdapterCount; ++i) {
    FailAll(Adapters[i]);
    if (Adapters[i].counts != nullptr) munmap(Adapters[i].counts, sizeof(FtdiStandInCounts));
    if (Adapters[i].emulator.memory != nullptr) {
      munmap(Adapters[i].emulator.memory, kavlo::EmulatorMemorySize);
    }
  }
  AdapterCount = 0;
  Ready = false;
  SetUp();
}

int ftdi_init(ftdi_context* ftdi) {
  return Init(ftdi);
}

ftdi_context* ftdi_new(void) {
  auto* ftdi = static_cast<ftdi_context*>(std::calloc(1, sizeof(ftdi_context)));
  if (ftdi == nullptr) return nullptr;
  if (Init(ftdi) != 0) {
    std::free(ftdi);
    return nullptr;
  }
  return ftdi;
}

void ftdi_deinit(ftdi_context* ftdi) {
  if (ftdi == nullptr) return;
  Close(ftdi);
  std::free(ftdi->readbuffer);
  ftdi->readbuffer = nullptr;
}

void ftdi_free(ftdi_context* ftdi) {
  ftdi_deinit(ftdi);
  std::free(ftdi);
}

int ftdi_set_interface(ftdi_context* ftdi, enum ftdi_interface interface) {
  return SetInterface(ftdi, interface);
}

void ftdi_set_usbdev(ftdi_context* ftdi, libusb_device_handle* usbdev) {
  if (ftdi != nullptr) ftdi->usb_dev = usbdev;
}

ftdi_version_info ftdi_get_library_version(void) {
  return ftdi_version_info{1, 5, 0, "1.5", "stand-in"};
}

int ftdi_usb_find_all(ftdi_context* ftdi, ftdi_device_list** devlist, int vendor, int product) {
  SetUp();
  if (devlist == nullptr) return Fail(ftdi, -1, "wrong arguments");
  ftdi_device_list** tail = devlist;
  *devlist = nullptr;
  int count = 0;
  for (int i = 0; i < AdapterCount; ++i) {
    Adapter& a = Adapters[i];
    bool wanted = vendor == 0 && product == 0 ? DefaultIds(a.vid, a.pid)
                                              : a.vid == vendor && a.pid == product;
    if (!Present(a) || !wanted) continue;
    auto* node = static_cast<ftdi_device_list*>(std::malloc(sizeof(ftdi_device_list)));
    if (node == nullptr) return Fail(ftdi, -3, "out of memory");
    node->next = nullptr;
    node->dev = DeviceOf(a);
    *tail = node;
    tail = &node->next;
    ++a.counts->finds;
    ++count;
  }
  return count;
}

void ftdi_list_free(ftdi_device_list** devlist) {
  if (devlist == nullptr) return;
  ftdi_device_list* node = *devlist;
  while (node != nullptr) {
    ftdi_device_list* next = node->next;
    std::free(node);
    node = next;
  }
  *devlist = nullptr;
}

void ftdi_list_free2(ftdi_device_list* devlist) {
  ftdi_list_free(&devlist);
}

int ftdi_usb_get_strings(ftdi_context* ftdi, libusb_device* dev, char* manufacturer, int mnf_len,
                         char* description, int desc_len, char* serial, int serial_len) {
  return GetStrings(ftdi, dev, manufacturer, mnf_len, description, desc_len, serial, serial_len);
}

int ftdi_usb_get_strings2(ftdi_context* ftdi, libusb_device* dev, char* manufacturer, int mnf_len,
                          char* description, int desc_len, char* serial, int serial_len) {
  return GetStrings(ftdi, dev, manufacturer, mnf_len, description, desc_len, serial, serial_len);
}

int ftdi_eeprom_get_strings(ftdi_context* ftdi, char*, int, char*, int, char*, int) {
  return Fail(ftdi, -1, "No EEPROM structure");
}

int ftdi_read_eeprom(ftdi_context* ftdi) {
  return Fail(ftdi, -1, "reading eeprom failed");
}

int ftdi_usb_open(ftdi_context* ftdi, int vendor, int product) {
  return OpenDescIndex(ftdi, vendor, product, nullptr, nullptr, 0);
}

int ftdi_usb_open_desc(ftdi_context* ftdi, int vendor, int product, const char* description,
                       const char* serial) {
  return OpenDescIndex(ftdi, vendor, product, description, serial, 0);
}

int ftdi_usb_open_desc_index(ftdi_context* ftdi, int vendor, int product, const char* description,
                             const char* serial, unsigned int index) {
  return OpenDescIndex(ftdi, vendor, product, description, serial, index);
}

int ftdi_usb_open_bus_addr(ftdi_context* ftdi, uint8_t bus, uint8_t addr) {
  return OpenBusAddress(ftdi, bus, addr);
}

int ftdi_usb_open_dev(ftdi_context* ftdi, libusb_device* dev) {
  return OpenDevice(ftdi, dev);
}

int ftdi_usb_open_string(ftdi_context* ftdi, const char* description) {
  return OpenString(ftdi, description);
}

int ftdi_usb_close(ftdi_context* ftdi) {
  return Close(ftdi);
}

int ftdi_usb_reset(ftdi_context* ftdi) {
  return PurgeWith(ftdi, PurgeBoth, "FTDI reset failed");
}

int ftdi_tciflush(ftdi_context* ftdi) {
  return PurgeWith(ftdi, PurgeSamples, "FTDI purge of RX buffer failed");
}

int ftdi_tcoflush(ftdi_context* ftdi) {
  return PurgeWith(ftdi, PurgeStates, "FTDI purge of TX buffer failed");
}

int ftdi_tcioflush(ftdi_context* ftdi) {
  return PurgeWith(ftdi, PurgeBoth, "FTDI purge of RX buffer failed");
}

int ftdi_usb_purge_rx_buffer(ftdi_context* ftdi) {
  return PurgeWith(ftdi, PurgeSamples, "FTDI purge of RX buffer failed");
}

int ftdi_usb_purge_tx_buffer(ftdi_context* ftdi) {
  return PurgeWith(ftdi, PurgeStates, "FTDI purge of TX buffer failed");
}

int ftdi_usb_purge_buffers(ftdi_context* ftdi) {
  return PurgeWith(ftdi, PurgeBoth, "FTDI purge of RX buffer failed");
}

int ftdi_set_baudrate(ftdi_context* ftdi, int baudrate) {
  Adapter* a = OfContext(ftdi);
  if (a == nullptr) return Fail(ftdi, -3, "USB device unavailable");
  return SetBaudrate(ftdi, *a, baudrate);
}

int ftdi_set_line_property(ftdi_context* ftdi, enum ftdi_bits_type, enum ftdi_stopbits_type,
                           enum ftdi_parity_type) {
  Adapter* a = OfContext(ftdi);
  if (a == nullptr) return Fail(ftdi, -2, "USB device unavailable");
  return Control(*a) ? 0 : Fail(ftdi, -1, "Setting new line property failed");
}

int ftdi_set_line_property2(ftdi_context* ftdi, enum ftdi_bits_type bits,
                            enum ftdi_stopbits_type sbit, enum ftdi_parity_type parity,
                            enum ftdi_break_type) {
  return ftdi_set_line_property(ftdi, bits, sbit, parity);
}

int ftdi_setflowctrl(ftdi_context* ftdi, int) {
  Adapter* a = OfContext(ftdi);
  if (a == nullptr) return Fail(ftdi, -2, "USB device unavailable");
  return Control(*a) ? 0 : Fail(ftdi, -1, "set flow control failed");
}

int ftdi_setdtr_rts(ftdi_context* ftdi, int, int) {
  return ftdi_setflowctrl(ftdi, 0);
}
int ftdi_setdtr(ftdi_context* ftdi, int) {
  return ftdi_setflowctrl(ftdi, 0);
}
int ftdi_setrts(ftdi_context* ftdi, int) {
  return ftdi_setflowctrl(ftdi, 0);
}

int ftdi_read_data(ftdi_context* ftdi, unsigned char* buf, int size) {
  return ReadData(ftdi, buf, size);
}

int ftdi_read_data_set_chunksize(ftdi_context* ftdi, unsigned int chunksize) {
  return ReadChunksize(ftdi, chunksize);
}

int ftdi_read_data_get_chunksize(ftdi_context* ftdi, unsigned int* chunksize) {
  if (ftdi == nullptr || chunksize == nullptr) return -1;
  *chunksize = ftdi->readbuffer_chunksize;
  return 0;
}

int ftdi_write_data(ftdi_context* ftdi, const unsigned char* buf, int size) {
  return WriteData(ftdi, buf, size);
}

int ftdi_write_data_set_chunksize(ftdi_context* ftdi, unsigned int chunksize) {
  if (ftdi == nullptr) return -1;
  ftdi->writebuffer_chunksize = chunksize;
  return 0;
}

int ftdi_write_data_get_chunksize(ftdi_context* ftdi, unsigned int* chunksize) {
  if (ftdi == nullptr || chunksize == nullptr) return -1;
  *chunksize = ftdi->writebuffer_chunksize;
  return 0;
}

ftdi_transfer_control* ftdi_write_data_submit(ftdi_context* ftdi, unsigned char* buf, int size) {
  Adapter* a = OfContext(ftdi);
  if (a == nullptr) return nullptr;
  return Submitted(Submit(ftdi, *a, buf, size, true));
}

ftdi_transfer_control* ftdi_read_data_submit(ftdi_context* ftdi, unsigned char* buf, int size) {
  Adapter* a = OfContext(ftdi);
  if (a == nullptr) return nullptr;
  Transfer* t = Submit(ftdi, *a, buf, size, false);
  t->error = LIBUSB_ERROR_NO_DEVICE;
  return Submitted(t);
}

int ftdi_transfer_data_done(ftdi_transfer_control* tc) {
  if (tc == nullptr) {
    // libftdi follows the pointer: a program that passes the null of a refused submit crashes.
    std::fputs("libftdi stand-in: ftdi_transfer_data_done(NULL), where libftdi crashes\n", stderr);
    std::abort();
  }
  auto* t = static_cast<Transfer*>(tc);
  int result = Done(OfContext(t->ftdi), t);
  return result < 0 ? -1 : result;
}

// A cancelled transfer leaves the queue; what the chip already took stays in the chip.
void ftdi_transfer_data_cancel(ftdi_transfer_control* tc, struct timeval*) {
  if (tc == nullptr) return;
  auto* t = static_cast<Transfer*>(tc);
  Adapter* a = OfContext(t->ftdi);
  if (a != nullptr) {
    std::deque<Transfer*>& queue = t->toChip ? a->writes : a->reads;
    queue.erase(std::remove(queue.begin(), queue.end(), t), queue.end());
  }
  delete t;
}

int ftdi_set_bitmode(ftdi_context* ftdi, unsigned char bitmask, unsigned char mode) {
  return SetBitmode(ftdi, bitmask, mode);
}

int ftdi_disable_bitbang(ftdi_context* ftdi) {
  int result = SetBitmode(ftdi, 0, BITMODE_RESET);
  return result == 0 ? 0
                     : Fail(ftdi, -1, "unable to leave bitbang mode. Perhaps not a BM type chip?");
}

int ftdi_read_pins(ftdi_context* ftdi, unsigned char* pins) {
  Adapter* a = OfContext(ftdi);
  if (a == nullptr) return Fail(ftdi, -2, "USB device unavailable");
  // The request reaches the chip at once; its answer comes back a round trip later.
  Run(*a, nullptr, a->now);
  uint8_t levels = Levels(*a);
  if (!Control(*a)) return Fail(ftdi, -1, "read pins failed");
  if (pins != nullptr) *pins = levels;
  return 0;
}

int ftdi_set_latency_timer(ftdi_context* ftdi, unsigned char latency) {
  if (latency < 1) return Fail(ftdi, -1, "latency out of range. Only valid for 1-255");
  Adapter* a = OfContext(ftdi);
  if (a == nullptr) return Fail(ftdi, -3, "USB device unavailable");
  if (!Control(*a)) return Fail(ftdi, -2, "unable to set latency timer");
  a->counts->latencyTimer = latency;
  return 0;
}

int ftdi_get_latency_timer(ftdi_context* ftdi, unsigned char* latency) {
  Adapter* a = OfContext(ftdi);
  if (a == nullptr) return Fail(ftdi, -2, "USB device unavailable");
  if (!Control(*a)) return Fail(ftdi, -1, "reading latency timer failed");
  if (latency != nullptr) *latency = static_cast<unsigned char>(a->counts->latencyTimer);
  return 0;
}

int ftdi_poll_modem_status(ftdi_context* ftdi, unsigned short* status) {
  Adapter* a = OfContext(ftdi);
  if (a == nullptr) return Fail(ftdi, -2, "USB device unavailable");
  if (!Control(*a)) return Fail(ftdi, -1, "getting modem status failed");
  if (status != nullptr) *status = 0x6001;
  return 0;
}

// As libftdi's: null until a call has failed with a text (ftdi_transfer_data_done sets none).
const char* ftdi_get_error_string(ftdi_context* ftdi) {
  return ftdi != nullptr ? ftdi->error_str : "";
}

// The libusb calls a program makes on the devices a list gives it: answered for the modelled
// adapters, passed on for every other device.
uint8_t libusb_get_bus_number(libusb_device* dev) {
  SetUp();
  if (Adapter* a = OfDevice(dev)) return a->bus;
  static auto real = Real<uint8_t (*)(libusb_device*)>("libusb_get_bus_number");
  return real(dev);
}

uint8_t libusb_get_device_address(libusb_device* dev) {
  SetUp();
  if (Adapter* a = OfDevice(dev)) return a->address;
  static auto real = Real<uint8_t (*)(libusb_device*)>("libusb_get_device_address");
  return real(dev);
}

int libusb_get_port_numbers(libusb_device* dev, uint8_t* ports, int length) {
  SetUp();
  if (Adapter* a = OfDevice(dev)) {
    if (length < 1) return LIBUSB_ERROR_OVERFLOW;
    ports[0] = static_cast<uint8_t>(a->index + 1);
    return 1;
  }
  static auto real = Real<int (*)(libusb_device*, uint8_t*, int)>("libusb_get_port_numbers");
  return real(dev, ports, length);
}

int libusb_get_device_descriptor(libusb_device* dev, libusb_device_descriptor* desc) {
  SetUp();
  if (Adapter* a = OfDevice(dev)) {
    *desc = libusb_device_descriptor{};
    desc->bLength = LIBUSB_DT_DEVICE_SIZE;
    desc->bDescriptorType = LIBUSB_DT_DEVICE;
    desc->bcdUSB = 0x0200;
    desc->bMaxPacketSize0 = 64;
    desc->idVendor = static_cast<uint16_t>(a->vid);
    desc->idProduct = static_cast<uint16_t>(a->pid);
    desc->bcdDevice = a->chip->type == TYPE_R      ? 0x0600
                      : a->chip->type == TYPE_232H ? 0x0900
                                                   : 0x0700;
    desc->iManufacturer = 1;
    desc->iProduct = 2;
    desc->iSerialNumber = 3;
    desc->bNumConfigurations = 1;
    return 0;
  }
  static auto real =
      Real<int (*)(libusb_device*, libusb_device_descriptor*)>("libusb_get_device_descriptor");
  return real(dev, desc);
}

libusb_device* libusb_ref_device(libusb_device* dev) {
  SetUp();
  if (OfDevice(dev) != nullptr) return dev;
  static auto real = Real<libusb_device* (*)(libusb_device*)>("libusb_ref_device");
  return real(dev);
}

void libusb_unref_device(libusb_device* dev) {
  SetUp();
  if (OfDevice(dev) != nullptr) return;
  static auto real = Real<void (*)(libusb_device*)>("libusb_unref_device");
  real(dev);
}

}  // extern "C"
