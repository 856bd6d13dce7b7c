#include "platform/ports/EmulatorHold.h"

#include <unistd.h>

#include "platform/ports/PortTable.h"

namespace kavlo {

namespace {

// The emulator the record is kept under: a simulated one by its memory file, a real port or an
// adapter by its device; "" for a port with nothing behind it.
std::string IdentityOf(const PrinterPort& port) {
  if (port.sim.device.memory != nullptr) return MemoryFileIdentity(port.sim.device);
  return port.device.empty() ? "" : DeviceIdentity(port.device);
}

void OpenRecord(PrinterPort& port) {
  EmulatorHold& hold = port.hold;
  hold.recordTried = true;
  std::string identity = IdentityOf(port);
  if (identity.empty()) return;
  std::string folder = RecordFolder();
  hold.recordTrouble = folder.empty() ? "no folder for it is known (set HOME or KAVLO_RECORD_DIR)"
                                      : OpenRecordFile(hold.record, folder, identity);
  if (hold.lockFd >= 0) return;
  if (port.sim.device.memory != nullptr) {
    hold.lockFd = MemoryFileDescriptor(port.sim.device);
  } else {
    hold.lockFd = OpenEmulatorLock(folder, port.device);
    hold.ownLock = hold.lockFd >= 0;
  }
}

}  // namespace

RecordFile* RecordOf(PrinterPort& port) {
  if (!port.hold.recordTried) OpenRecord(port);
  return port.hold.record.header != nullptr ? &port.hold.record : nullptr;
}

const std::string& RecordTrouble(const PrinterPort& port) {
  return port.hold.recordTrouble;
}

bool RenewRecord(PrinterPort& port) {
  EmulatorHold& hold = port.hold;
  if (!hold.recordTried) return false;
  if (hold.record.header != nullptr && RecordStillNamed(hold.record)) return false;
  bool had = hold.record.header != nullptr;
  CloseRecordFile(hold.record);
  hold.recordTrouble.clear();
  OpenRecord(port);
  return had || hold.record.header != nullptr;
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

int64_t EmulatorChangeStamp(PrinterPort& port) {
  return MemoryFileChanged(port.sim.device);
}

void MarkEmulatorWritten(PrinterPort& port) {
  TouchMemoryFile(port.sim.device);
}

void CloseHold(EmulatorHold& hold) {
  CloseRecordFile(hold.record);
  if (hold.ownLock) close(hold.lockFd);
}

}  // namespace kavlo
