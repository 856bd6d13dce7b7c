// A stand-in for libieee1284, loaded with LD_PRELOAD in front of the real library. It models
// the ppdev ports parport0..parport2 with the emulator on each: the register values the port
// hardware would hold (the library's inverted bits undone) drive the simulated emulator's
// device model, whose memory lives in a file the test reads. Every call is counted there too.
//
// STANDIN_DIR     folder of the memory and count files (required)
// STANDIN_PORTS   how many ports exist, 0..3 (default 3)
// STANDIN_FAULTS  comma-separated faults: parportN:open=EACCES, parportN:claim=EBUSY (any errno
//                 name of the two), parportN:read=K (the K-th status read, from 1, fails),
//                 parportN:hang=K (the K-th status read waits for a signal that ends the process),
//                 parportN:hangwrite=K (the K-th data write of this process waits so too),
//                 parportN:drop=K (from the K-th write strobe on, the memory keeps what it held)
// While the file parportN.held is in STANDIN_DIR, another program holds the port: a claim is
// refused with EBUSY.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <ieee1284.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "StandInMap.h"
#include "StandInPorts.h"
#include "platform/ports/SimulatedEmulator.h"

namespace {

using kavlo::test::MapFile;
using kavlo::test::StandInCounts;
using kavlo::test::StandInPortCount;

struct ModelledPort {
  parport port{};
  std::string name, device, held;
  kavlo::SimulatedEmulator device_model;
  StandInCounts* counts = nullptr;
  int openError = 0, claimError = 0;
  uint64_t failingRead = 0, hangingRead = 0, hangingWrite = 0;
  uint64_t dataWrites = 0;  // by this process
  uint64_t droppedStrobe = 0, strobes = 0;
  bool open = false;
};

ModelledPort Ports[StandInPortCount];
parport* PortPointers[StandInPortCount];
int PortsPresent = 0;
bool Ready = false;

void ReadFaults() {
  const char* text = std::getenv("STANDIN_FAULTS");
  std::string faults = text != nullptr ? text : "";
  size_t start = 0;
  while (start < faults.size()) {
    size_t comma = faults.find(',', start);
    std::string fault = faults.substr(start, comma - start);
    start = comma == std::string::npos ? faults.size() : comma + 1;
    // parportN:kind=value
    if (fault.rfind("parport", 0) != 0 || fault.size() < 10 || fault[8] != ':') continue;
    int n = fault[7] - '0';
    if (n < 0 || n >= StandInPortCount) continue;
    size_t eq = fault.find('=');
    if (eq == std::string::npos) continue;
    std::string kind = fault.substr(9, eq - 9), value = fault.substr(eq + 1);
    int error = value == "EACCES" ? EACCES : value == "EBUSY" ? EBUSY : 0;
    if (kind == "open") Ports[n].openError = error;
    if (kind == "claim") Ports[n].claimError = error;
    if (kind == "read") Ports[n].failingRead = std::strtoull(value.c_str(), nullptr, 10);
    if (kind == "hang") Ports[n].hangingRead = std::strtoull(value.c_str(), nullptr, 10);
    if (kind == "hangwrite") Ports[n].hangingWrite = std::strtoull(value.c_str(), nullptr, 10);
    if (kind == "drop") Ports[n].droppedStrobe = std::strtoull(value.c_str(), nullptr, 10);
  }
}

void SetUp() {
  if (Ready) return;
  Ready = true;
  const char* dir = std::getenv("STANDIN_DIR");
  if (dir == nullptr) return;
  const char* count = std::getenv("STANDIN_PORTS");
  PortsPresent = count != nullptr ? std::atoi(count) : StandInPortCount;
  if (PortsPresent < 0 || PortsPresent > StandInPortCount) PortsPresent = StandInPortCount;
  for (int i = 0; i < PortsPresent; ++i) {
    ModelledPort& p = Ports[i];
    p.name = "parport" + std::to_string(i);
    p.device = "/dev/" + p.name;
    p.port.name = p.name.c_str();
    p.port.base_addr = kavlo::test::StandInBases[i];
    p.port.filename = p.device.c_str();
    p.port.priv = &p;
    p.held = kavlo::test::StandInHeldPath(dir, i);
    PortPointers[i] = &p.port;
    // The emulator's memory, as the simulated emulator keeps it: byte a at offset a.
    p.device_model.memory = static_cast<uint8_t*>(
        MapFile(kavlo::test::StandInMemoryPath(dir, i), kavlo::EmulatorMemorySize, 0xFF));
    p.counts = static_cast<StandInCounts*>(
        MapFile(kavlo::test::StandInCountsPath(dir, i), sizeof(StandInCounts), 0));
    if (p.device_model.memory == nullptr || p.counts == nullptr) std::abort();
  }
  ReadFaults();
}

ModelledPort& Of(parport* port) {
  return *static_cast<ModelledPort*>(port->priv);
}

// A register call: counted, and noticed when the port is not claimed (the real library's
// calls then reach no hardware).
bool Reaches(ModelledPort& p) {
  if (p.counts->claimed != 0) return true;
  ++p.counts->unclaimedAccesses;
  return false;
}

}  // namespace

extern "C" {

int ieee1284_find_ports(parport_list* list, int) {
  SetUp();
  if (PortsPresent > 0) ++Ports[0].counts->finds;
  list->portc = PortsPresent;
  list->portv = PortPointers;
  return E1284_OK;
}

void ieee1284_free_ports(parport_list* list) {
  list->portc = 0;
  list->portv = nullptr;
}

int ieee1284_open(parport* port, int, int* capabilities) {
  ModelledPort& p = Of(port);
  ++p.counts->opens;
  if (p.openError != 0 || p.open) {
    errno = p.open ? EBUSY : p.openError;
    return E1284_INIT;
  }
  p.open = true;
  if (capabilities != nullptr) *capabilities = CAP1284_RAW;
  return E1284_OK;
}

int ieee1284_close(parport* port) {
  ModelledPort& p = Of(port);
  ++p.counts->closes;
  p.open = false;
  return E1284_OK;
}

int ieee1284_claim(parport* port) {
  ModelledPort& p = Of(port);
  ++p.counts->claims;
  int error = !p.open                             ? EINVAL
              : p.claimError != 0                 ? p.claimError
              : access(p.held.c_str(), F_OK) == 0 ? EBUSY
                                                  : 0;
  if (error != 0) {
    errno = error;
    return E1284_SYS;
  }
  p.counts->claimed = 1;
  return E1284_OK;
}

void ieee1284_release(parport* port) {
  ModelledPort& p = Of(port);
  ++p.counts->releases;
  p.counts->claimed = 0;
}

void ieee1284_write_data(parport* port, unsigned char value) {
  ModelledPort& p = Of(port);
  ++p.counts->dataWrites;
  uint64_t n = ++p.dataWrites;
  while (n == p.hangingWrite) pause();
  if (Reaches(p)) p.device_model.Out(0, value);
}

int ieee1284_read_data(parport* port) {
  ModelledPort& p = Of(port);
  ++p.counts->dataReads;
  if (!Reaches(p)) return E1284_NOTAVAIL;
  return p.device_model.In(0);
}

// The library's control value has the hardware-inverted lines flipped back; the register
// holds them as the wires carry them.
void ieee1284_write_control(parport* port, unsigned char value) {
  ModelledPort& p = Of(port);
  ++p.counts->controlWrites;
  auto reg = static_cast<unsigned char>(value ^ C1284_INVERTED);
  bool dropped = reg == 0x04 && ++p.strobes >= p.droppedStrobe && p.droppedStrobe != 0;
  if (Reaches(p) && !dropped) p.device_model.Out(2, reg);
}

int ieee1284_read_control(parport* port) {
  ModelledPort& p = Of(port);
  ++p.counts->controlReads;
  if (!Reaches(p)) return E1284_NOTAVAIL;
  return p.device_model.In(2) ^ C1284_INVERTED;
}

int ieee1284_read_status(parport* port) {
  ModelledPort& p = Of(port);
  uint64_t n = ++p.counts->statusReads;
  if (!Reaches(p)) return E1284_NOTAVAIL;
  if (n == p.failingRead) return E1284_NOTAVAIL;
  while (n == p.hangingRead) pause();
  return p.device_model.In(1) ^ S1284_INVERTED;
}

// The device nodes of the modelled ports exist; every other path is the system's.
int access(const char* path, int mode) {
  SetUp();
  for (int i = 0; i < PortsPresent; ++i) {
    if (Ports[i].device == path) return 0;
  }
  using Access = int (*)(const char*, int);
  static auto real = reinterpret_cast<Access>(dlsym(RTLD_NEXT, "access"));
  return real(path, mode);
}

}  // extern "C"
