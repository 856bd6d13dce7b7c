#include "platform/ports/EmulatorHold.h"

#include "platform/ports/PortTable.h"

namespace kavlo {

namespace {

// The emulator the record is kept under: a simulated one by its memory file, a real port by its
// device; "" for a port with nothing behind it.
std::string IdentityOf(const PrinterPort& port) {
  if (port.sim.device.memory != nullptr) return MemoryFileIdentity(port.sim.device);
  return port.device;
}

void OpenRecord(PrinterPort& port) {
  EmulatorHold& hold = port.hold;
  hold.recordTried = true;
  std::string identity = IdentityOf(port);
  if (identity.empty()) return;
  std::string folder = RecordFolder();
  hold.recordTrouble = folder.empty()
                           ? "no home folder is known for the record (set HOME or XDG_STATE_HOME)"
                           : OpenRecordFile(hold.record, folder, identity);
  hold.lockFd =
      port.sim.device.memory != nullptr ? MemoryFileDescriptor(port.sim.device) : hold.record.fd;
}

}  // namespace

RecordFile* RecordOf(PrinterPort& port) {
  if (!port.hold.recordTried) OpenRecord(port);
  return port.hold.record.header != nullptr ? &port.hold.record : nullptr;
}

const std::string& RecordTrouble(const PrinterPort& port) {
  return port.hold.recordTrouble;
}

bool TryLockEmulator(PrinterPort& port) {
  RecordOf(port);
  EmulatorHold& hold = port.hold;
  return hold.lockFd < 0 || TryLockFile(hold.lockFd);
}

bool WaitLockEmulator(PrinterPort& port) {
  RecordOf(port);
  EmulatorHold& hold = port.hold;
  return hold.lockFd < 0 || WaitLockFile(hold.lockFd);
}

void UnlockEmulator(PrinterPort& port) {
  EmulatorHold& hold = port.hold;
  if (hold.lockFd >= 0) UnlockFile(hold.lockFd);
}

bool ClaimEmulatorPort(PrinterPort& port, PortRefusal& refusal) {
  return port.backend->Claim(refusal);
}

void ReleaseEmulatorPort(PrinterPort& port) {
  port.backend->Release();
}

void SyncEmulatorMemory(PrinterPort& port) {
  SyncMemoryFile(port.sim.device);
}

void CloseHold(EmulatorHold& hold) {
  CloseRecordFile(hold.record);
}

}  // namespace kavlo
