// An operation on the chosen emulator (a load, a compare, a save, a fill, an editor keystroke, a
// redraw of the memory view) takes the emulator for its length: no other kavlo process moves a byte
// meanwhile, so two loads never interleave theirs, and the record is kept under the same lock.
// Operations inside one another share the outer one's turn. A write or read outside any operation
// takes a turn of its own and leaves what it wrote unknown in the record.
#pragma once

#include <string>

#include "platform/ports/Ports.h"

namespace kavlo {

// How the face waits for an emulator that another process holds, and hears of a refused port.
struct TurnWait {
  // Told once, before the wait: holder is who holds the emulator ("kavlo (process 12) is
  // loading"), or "" for another program.
  void (*note)(const std::string& holder) = nullptr;
  // Asked before each try: true gives the operation up.
  bool (*giveUp)() = nullptr;
  // A try waits in the lock until it is had or a signal comes; otherwise it only looks, and
  // giveUp does the waiting.
  bool block = true;
  // After a wait, once the emulator is had.
  void (*taken)() = nullptr;
  // A real port that cannot be claimed: told once for each choice of the port; it then reads as
  // absent.
  void (*refused)(const PortRefusal& refusal) = nullptr;
};
void SetTurnWait(const TurnWait& wait);

enum class TurnMode {
  Write,    // every write goes to the emulator
  Update,   // a write of the byte the record says the emulator holds is left out
  Outside,  // a write or read outside any operation: what it writes stays unknown
};

// The operations inside one another that hold this process's turn (0: none), and whether the
// emulator could not be taken since the last operation began; read inline by each byte's write.
extern int TurnDepth;
extern bool TurnFailed;

// False when the face gave the wait up: the operation is not to run.
bool TakeEmulator(const char* activity, TurnMode mode = TurnMode::Write);
// Whether the emulator could not be taken since the last operation began: that operation's own
// turn, or the turn of a write or read outside any operation (whose write then went nowhere and
// whose read gave no byte of the emulator's). What the link did meanwhile is no success.
inline bool LinkFailed() {
  return TurnFailed;
}
// Takes the emulator only if no other process holds it: no wait, no note.
bool TryTakeEmulator(const char* activity);
void GiveBackEmulator();
inline bool EmulatorTaken() {
  return TurnDepth > 0;
}

// A turn for a block: taken says whether the operation may run.
struct EmulatorTurn {
  bool taken;
  explicit EmulatorTurn(const char* activity, TurnMode mode = TurnMode::Write)
      : taken(TakeEmulator(activity, mode)) {}
  ~EmulatorTurn() {
    if (taken) GiveBackEmulator();
  }
  EmulatorTurn(const EmulatorTurn&) = delete;
  EmulatorTurn& operator=(const EmulatorTurn&) = delete;
};

// What the operations wrote to the chosen emulator reaches the disk with its record (so that the
// record outlasts a crash of the machine), once quietNanos passed since this process last wrote and
// the emulator is free; else nothing, until a later call. For a face that waits idle.
void SettleEmulator(uint64_t quietNanos);

// Whether the record of the last turn's emulator was found deleted or replaced when the turn began,
// and opened again: what it says is to be probed before it is trusted.
bool RecordRenewed();

// The chosen emulator's record's change counter, which moves with every operation that writes,
// in any process; 0 when it has no record.
uint64_t ChosenRecordChanges();
// The record's change count as this process's last operation left it, read before its lock was
// given back: what a view that drew that operation's bytes itself is current with. 0 without a
// record.
uint64_t ChangesLeft();
// Why the chosen emulator has no record ("" when it has one, or has no emulator).
std::string ChosenRecordTrouble();

}  // namespace kavlo
