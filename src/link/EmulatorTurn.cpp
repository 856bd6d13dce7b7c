#include "link/EmulatorTurn.h"

#include "link/EmulatorLink.h"
#include "link/PortSet.h"
#include "link/RecordKeeping.h"
#include "platform/base/MonotonicClock.h"
#include "platform/ports/EmulatorHold.h"
#include "platform/ports/PortTable.h"

namespace kavlo {

int TurnDepth = 0;
bool TurnFailed = false;

namespace {

TurnWait Wait;
uint64_t LeftChanges = 0;  // the record's change count as the last operation left it
// The turn's port and record, while TurnDepth > 0.
PrinterPort* TakenPort = nullptr;
RecordFile* TakenRecord = nullptr;
bool Renewed = false;
uint64_t LastWrite = 0;  // when this process's last operation that wrote ended

// Waits for the lock another process holds; false when the face gives up.
bool WaitForLock(PrinterPort& port) {
  RecordFile* record = RecordOf(port);
  if (Wait.note != nullptr) Wait.note(record != nullptr ? RecordHolder(*record) : "");
  while (true) {
    if (Wait.giveUp != nullptr && Wait.giveUp()) return false;
    if (Wait.block ? WaitLockEmulator(port) : TryLockEmulator(port)) break;
  }
  if (Wait.taken != nullptr) Wait.taken();
  return true;
}

// Takes the emulator once its lock is had.
void BeginTurn(PrinterPort& port, const char* activity, TurnMode mode) {
  Renewed = RenewRecord(port);
  PortRefusal refusal;
  bool reachable = ClaimEmulatorPort(port, refusal);
  if (!reachable && !refusal.again && Wait.refused != nullptr) Wait.refused(refusal);
  // Writes to a refused port go nowhere: they are kept out of the record.
  TakenRecord = reachable ? RecordOf(port) : nullptr;
  if (TakenRecord != nullptr) SetRecordHolder(*TakenRecord, activity);
  TakenPort = &port;
  TurnDepth = 1;
  StartKeeping(port, TakenRecord, mode == TurnMode::Update, mode == TurnMode::Outside);
}

}  // namespace

void SetTurnWait(const TurnWait& wait) {
  Wait = wait;
}

bool TakeEmulator(const char* activity, TurnMode mode) {
  if (TurnDepth > 0) {
    ++TurnDepth;
    return true;
  }
  PrinterPort& port = *ChosenPort;
  if (!TryLockEmulator(port) && !WaitForLock(port)) {
    TurnFailed = true;
    return false;
  }
  // A write or read outside any operation leaves a failure before it standing.
  if (mode != TurnMode::Outside) TurnFailed = false;
  BeginTurn(port, activity, mode);
  return true;
}

bool TryTakeEmulator(const char* activity) {
  if (TurnDepth > 0) {
    ++TurnDepth;
    return true;
  }
  PrinterPort& port = *ChosenPort;
  if (!TryLockEmulator(port)) return false;
  BeginTurn(port, activity, TurnMode::Write);
  return true;
}

void GiveBackEmulator() {
  if (TurnDepth == 0 || --TurnDepth > 0) return;
  FlushEmulatorWrites();  // before the record calls them written and the port is given back
  if (EndKeeping()) LastWrite = MonotonicNanos();
  LeftChanges = TakenRecord != nullptr ? RecordChanges(*TakenRecord) : 0;
  if (TakenRecord != nullptr) ClearRecordHolder(*TakenRecord);
  ReleaseEmulatorPort(*TakenPort);
  UnlockEmulator(*TakenPort);
}

void SettleEmulator(uint64_t quietNanos) {
  if (TurnDepth > 0 || MonotonicNanos() - LastWrite < quietNanos) return;
  PrinterPort& port = *ChosenPort;
  RecordFile* record = RecordOf(port);
  if (record == nullptr || UnsettledChunks(*record) == 0 || !TryLockEmulator(port)) return;
  SettleKept(port, *record);
  UnlockEmulator(port);
}

bool RecordRenewed() {
  return Renewed;
}

uint64_t ChangesLeft() {
  return LeftChanges;
}

uint64_t ChosenRecordChanges() {
  RenewRecord(*ChosenPort);  // a record made anew by another process moves with its writes
  RecordFile* record = RecordOf(*ChosenPort);
  return record != nullptr ? RecordChanges(*record) : 0;
}

std::string ChosenRecordTrouble() {
  RecordOf(*ChosenPort);
  return RecordTrouble(*ChosenPort);
}

}  // namespace kavlo
