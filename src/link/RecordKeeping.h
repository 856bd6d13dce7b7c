// The record kept by the link's writes. Before an operation's first write reaches the emulator,
// the chunks of addresses it will write are marked unsettled in one step, and the mark synced to
// the disk once (not at all when they are marked already in this boot of the machine); then each
// address written is recorded known with its byte (unknown when it reads back differently), and
// the process is named as the record's writer until the operation ends. Settling, when the
// emulator is idle, syncs what was written and the entries once and clears the mark. A process
// that finds a writer that died part way, or unsettled chunks of an earlier boot, forgets those
// chunks. So an operation cut off at any moment, by a kill or a crash of the machine, leaves what
// it wrote unknown, never known with a byte not written. A memory file written since the record
// last saw it (its change time moved) is forgotten whole.
#pragma once

#include <cstdint>

#include "link/EmulatorLink.h"
#include "platform/ports/RecordFile.h"

namespace kavlo {

struct PrinterPort;

// Begins keeping record (nullptr: none) of port's emulator for an operation; update leaves out
// each write of a byte the record says the emulator holds already; outside records what it writes
// unknown. What a writer that died part way or an earlier boot left unsettled is forgotten first,
// and the whole record when the emulator's change stamp moved since it last wrote.
void StartKeeping(PrinterPort& port, RecordFile* record, bool update, bool outside);
// Ends the operation's keeping: the emulator's change stamp it left is recorded. The chunks it
// marked stay unsettled until SettleKept: in this boot of the machine the entries hold as they
// are. Without a record, the emulator is marked written, for the record of another process.
// Whether the operation wrote.
bool EndKeeping();
// Forgets the unsettled chunks where they cannot be trusted: a writer died part way (what it wrote
// is not in the entries), or the machine went down since they were marked (the disk may hold
// entries ahead of the bytes, or bytes ahead of the entries). Under the emulator's lock.
void ForgetUnsettled(const RecordFile& record);
// What the record's operations wrote and their entries reach the disk, and no chunk stays
// unsettled, so that the record outlasts a crash of the machine; nothing when none is.
void SettleKept(PrinterPort& port, RecordFile& record);
// The addresses first..last are all the operation will write: only their chunks are marked
// unsettled (else every chunk is, at the first write). A write outside them marks its own too.
void DeclareWrites(uint32_t first, uint32_t last);

// What the operation wrote and left out, by its writes.
struct KeptCounts {
  uint32_t written = 0;
  uint32_t held = 0;
};

// The probe, before an update leaves out its first write: reads back up to count addresses the
// record knows, picked at random with seed and preferring bytes other than 00 and FF: first, the
// address of that write, then half of them at or after it, where the load goes on and will leave
// more out, the rest anywhere. The first that reads back differently, if one does; then the
// record is forgotten and the update writes everything.
struct ProbeFinding {
  bool probed = false;
  bool differs = false;
  uint32_t address = 0;
  uint8_t recorded = 0, held = 0;
  uint32_t read = 0;  // addresses read back
  // Before any probe: the emulator's change stamp moved since the record was settled (a memory file
  // written by another program), and the record was forgotten.
  bool writtenOutside = false;
};
ProbeFinding ProbeRecord(uint32_t count, uint64_t seed, uint32_t from);
// The operation's probe, if it made one.
ProbeFinding KeepingProbe();
// Forgets every address: the emulator is no longer known to hold anything.
void ForgetRecord();

// The keeping of the operation under way: the link's checks around each byte read it inline, so
// that a write the record has nothing to do for costs a few instructions.
constexpr uint32_t NoAddress = ~uint32_t{0};
struct Keeping {
  PrinterPort* port = nullptr;
  RecordFile* record = nullptr;
  bool update = false;
  // The bits of a written byte's known entry that its entry keeps: none for a write outside any
  // operation, whose byte is recorded unknown.
  uint16_t knownBits = 0xFFFF;
  uint32_t declared = 0;         // the chunks the operation says it writes; 0: all of them
  uint32_t marked = 0;           // the chunks marked unsettled for this operation
  uint32_t skipped = NoAddress;  // the address of a write just left out
  KeptCounts counts;
  ProbeFinding probe;
  uint64_t written[RecordAddresses / 64] = {};  // a bit for each address written
};
extern Keeping Kept;

static_assert(UnknownByteEntry == 0);  // what knownBits of none leave of an entry

constexpr uint32_t ChunkBit(uint32_t a) {
  return 1u << (a / RecordChunkSize);
}

// Whether the operation wrote a (rather than leaving it out); until the next one begins.
inline bool KeptWrite(uint32_t a) {
  return (Kept.written[a / 64] >> (a % 64) & 1) != 0;
}

inline KeptCounts KeepingCounts() {
  return Kept.counts;
}

// Whether the record says the emulator holds value at a (and this operation has not written
// another byte there since). Outside an operation, false: the record is read only in a turn.
inline bool RecordHolds(uint32_t a, uint8_t value) {
  return Kept.record != nullptr && LoadEntry(*Kept.record, a) == KnownEntry(value);
}

// Whether the operation keeps a record at all; false outside any.
inline bool KeepingRecord() {
  return Kept.record != nullptr;
}

// The link's writes and reads of the emulator, around the transaction. SkipWrite: the write of
// value to a is left out (update), once the probe, before the first, found the record true.
// BeforeWrite marks a unknown; AfterWrite and AfterRead note what went there and what came back.
// SkippedRead: a read right after a left-out write of a gives the byte the record holds, with no
// transaction. Each does its common case inline; the rest is in the two below.
bool SkipHeldWrite(uint32_t a);
void MarkChunkUnsettled(uint32_t a);

inline bool SkipWrite(uint32_t a, uint8_t value) {
  return Kept.update && RecordHolds(a, value) && SkipHeldWrite(a);
}

inline void BeforeWrite(uint32_t a) {
  Kept.skipped = NoAddress;
  if (Kept.record != nullptr && (Kept.marked & ChunkBit(a)) == 0) MarkChunkUnsettled(a);
}

inline void AfterWrite(uint32_t a, uint8_t value) {
  ++Kept.counts.written;
  Kept.written[a / 64] |= uint64_t{1} << (a % 64);
  // Known at once: while the writer lives the entry is true, and should it die part way, or the
  // machine go down, the chunk's unsettled mark forgets it.
  if (Kept.record != nullptr) {
    StoreEntry(*Kept.record, a, KnownEntry(value) & Kept.knownBits);
  }
}

inline void AfterRead(uint32_t a, uint8_t value) {
  if (Kept.record == nullptr || !KeptWrite(a)) return;
  if (LoadEntry(*Kept.record, a) != KnownEntry(value)) {
    StoreEntry(*Kept.record, a, UnknownByteEntry);
  }
}

inline bool SkippedRead(uint32_t a, uint8_t& value) {
  if (Kept.skipped != a) return false;
  Kept.skipped = NoAddress;
  value = EntryValue(LoadEntry(*Kept.record, a));
  return true;
}

}  // namespace kavlo
