// An emulator taken for one operation: its lock, which keeps every other kavlo process of every
// user out meanwhile (and waits for a program that locks a memory file), the claim of a real port,
// and the record of what kavlo last wrote there.
#pragma once

#include <string>

#include "platform/ports/Ports.h"
#include "platform/ports/RecordFile.h"

namespace kavlo {

struct EmulatorHold {
  RecordFile record;
  bool recordTried = false;  // the record was opened, or could not be
  std::string recordTrouble;
  // The lock of the emulator itself: a memory file's descriptor, else the device's or its lock
  // file's (ownLock: the hold's own, closed with it); -1 while unknown or none.
  int lockFd = -1;
  bool ownLock = false;
};

struct PrinterPort;

// The record of the port's emulator, opened at the first call; nullptr for a port without an
// emulator, or when no record can be kept (RecordTrouble says why).
RecordFile* RecordOf(PrinterPort& port);
const std::string& RecordTrouble(const PrinterPort& port);
// Opens the record again when its name no longer stands for the file it has open (deleted,
// replaced, cut short by another program), or tries again one that could not be opened: true when
// the record it has now is another.
bool RenewRecord(PrinterPort& port);

// The emulator's lock for an operation. A port with nothing to lock is always taken. Wait gives up
// when a signal comes, and says so with false. Unlock gives back a lock one of them took.
bool TryLockEmulator(PrinterPort& port);
bool WaitLockEmulator(PrinterPort& port);
void UnlockEmulator(PrinterPort& port);

// A real port's claim for the operation, and its release; other ports need none.
bool ClaimEmulatorPort(PrinterPort& port, PortRefusal& refusal);
void ReleaseEmulatorPort(PrinterPort& port);

// What was written to a simulated emulator's memory file reaches its disk, before the record
// calls it known.
void SyncEmulatorMemory(PrinterPort& port);

// What moves whenever anything writes the emulator: a memory file's change time; 0 for an emulator
// that has none (a real port, whose memory only a read back can tell).
int64_t EmulatorChangeStamp(PrinterPort& port);

// Moves the change stamp on after writes, which another record of the emulator may not have seen;
// nothing for a real port.
void MarkEmulatorWritten(PrinterPort& port);

// Closes the hold's record and lock; the port it belongs to is then made anew, the hold with it.
void CloseHold(EmulatorHold& hold);

}  // namespace kavlo
