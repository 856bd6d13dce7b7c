#include "link/RecordKeeping.h"

#include <algorithm>
#include <bitset>
#include <optional>
#include <random>
#include <vector>

#include "platform/ports/EmulatorHold.h"
#include "platform/ports/PortTable.h"

namespace kavlo {

namespace {

constexpr uint32_t ChunkSize = 4096;  // addresses marked unknown, and their mark synced, at once
constexpr uint32_t Chunks = RecordAddresses / ChunkSize;

struct Keeping {
  PrinterPort* port = nullptr;
  RecordFile* record = nullptr;
  bool update = false;
  uint32_t declared = 0;  // a bit for each chunk marked unknown in this operation
  std::bitset<RecordAddresses> written, failed;
  uint8_t pending[RecordAddresses] = {};  // the byte written last, where written
  uint16_t before[RecordAddresses] = {};  // a declared chunk's entries as they were
  KeptCounts counts;
  std::optional<uint32_t> skipped;  // the address of a write just left out
  ProbeFinding probe;
};

constexpr uint32_t ProbedAddresses = 32;
Keeping Kept;

bool Declared(uint32_t a) {
  return (Kept.declared >> (a / ChunkSize) & 1u) != 0;
}

// The entry of a as the operation found it.
uint16_t EntryBefore(uint32_t a) {
  return Declared(a) ? Kept.before[a] : LoadEntry(*Kept.record, a);
}

void Declare(uint32_t chunk) {
  uint32_t first = chunk * ChunkSize;
  bool anyKnown = false;
  for (uint32_t a = first; a < first + ChunkSize; ++a) {
    uint16_t entry = LoadEntry(*Kept.record, a);
    Kept.before[a] = entry;
    if (!IsKnownEntry(entry)) continue;
    anyKnown = true;
    StoreEntry(*Kept.record, a, UnknownByteEntry);
  }
  if (anyKnown) SyncRecordEntries(*Kept.record, first, ChunkSize);
  Kept.declared |= 1u << chunk;
}

}  // namespace

void StartKeeping(PrinterPort& port, RecordFile* record, bool update) {
  Kept.port = &port;
  Kept.record = record;
  Kept.update = update && record != nullptr;
  Kept.declared = 0;
  Kept.written.reset();
  Kept.failed.reset();
  Kept.counts = KeptCounts{};
  Kept.skipped.reset();
  Kept.probe = ProbeFinding{};
}

void EndKeeping(bool forget) {
  if (Kept.record != nullptr && Kept.declared != 0) {
    // The bytes reach the memory file's disk before the record calls them known.
    if (!forget && Kept.written.any()) SyncEmulatorMemory(*Kept.port);
    for (uint32_t chunk = 0; chunk < Chunks && !forget; ++chunk) {
      if ((Kept.declared >> chunk & 1u) == 0) continue;
      for (uint32_t a = chunk * ChunkSize; a < (chunk + 1) * ChunkSize; ++a) {
        uint16_t entry = !Kept.written.test(a) ? Kept.before[a]
                         : Kept.failed.test(a) ? UnknownByteEntry
                                               : KnownEntry(Kept.pending[a]);
        StoreEntry(*Kept.record, a, entry);
      }
    }
    CountRecordChange(*Kept.record);
  }
  Kept.record = nullptr;
  Kept.port = nullptr;
}

bool SkipWrite(uint32_t a, uint8_t value) {
  if (!Kept.update || !RecordHolds(a, value)) return false;
  if (!Kept.probe.probed) {
    Kept.probe = ProbeRecord(ProbedAddresses, std::random_device{}(), a);
    if (Kept.probe.differs) {
      ForgetRecord();
      return false;
    }
  }
  ++Kept.counts.held;
  Kept.skipped = a;
  return true;
}

void BeforeWrite(uint32_t a) {
  Kept.skipped.reset();
  if (Kept.record == nullptr || Declared(a)) return;
  // The count moves before the operation's first byte does, so that a view in another process
  // draws memory again after an operation that is killed part way, once its lock is free.
  if (Kept.declared == 0) CountRecordChange(*Kept.record);
  Declare(a / ChunkSize);
}

void AfterWrite(uint32_t a, uint8_t value) {
  ++Kept.counts.written;
  Kept.written.set(a);
  Kept.failed.reset(a);
  Kept.pending[a] = value;
}

void AfterRead(uint32_t a, uint8_t value) {
  if (Kept.written.test(a) && Kept.pending[a] != value) Kept.failed.set(a);
}

bool SkippedRead(uint32_t a, uint8_t& value) {
  if (Kept.skipped != a) return false;
  Kept.skipped.reset();
  value = Kept.written.test(a) ? Kept.pending[a] : EntryValue(EntryBefore(a));
  return true;
}

ProbeFinding KeepingProbe() {
  return Kept.probe;
}

KeptCounts KeepingCounts() {
  return Kept.counts;
}

bool RecordHolds(uint32_t a, uint8_t value) {
  if (Kept.record == nullptr) return false;
  if (Kept.written.test(a)) return !Kept.failed.test(a) && Kept.pending[a] == value;
  uint16_t entry = EntryBefore(a);
  return IsKnownEntry(entry) && EntryValue(entry) == value;
}

bool KeepingRecord() {
  return Kept.record != nullptr;
}

ProbeFinding ProbeRecord(uint32_t count, uint64_t seed, uint32_t from) {
  ProbeFinding finding;
  finding.probed = true;
  if (Kept.record == nullptr) return finding;
  // The known addresses after from and before it, each with its bytes other than 00 and FF first.
  struct Group {
    std::vector<uint32_t> telling, plain;
  } after, before;
  for (uint32_t a = 0; a < RecordAddresses; ++a) {
    uint16_t entry = EntryBefore(a);
    if (a == from || Kept.written.test(a) || !IsKnownEntry(entry)) continue;
    uint8_t value = EntryValue(entry);
    Group& group = a > from ? after : before;
    (value == 0x00 || value == 0xFF ? group.plain : group.telling).push_back(a);
  }
  std::mt19937_64 random(seed);
  std::vector<uint32_t> picked;
  if (count > 0 && IsKnownEntry(EntryBefore(from)) && !Kept.written.test(from)) {
    picked.push_back(from);
  }
  auto take = [&](std::vector<uint32_t>& group, size_t limit) {
    while (!group.empty() && picked.size() < limit) {
      std::uniform_int_distribution<size_t> pick(0, group.size() - 1);
      size_t i = pick(random);
      picked.push_back(group[i]);
      group[i] = group.back();
      group.pop_back();
    }
  };
  // Half after from, where the load goes on; the rest from anywhere.
  take(after.telling, count / 2);
  take(after.plain, count / 2);
  after.telling.insert(after.telling.end(), before.telling.begin(), before.telling.end());
  after.plain.insert(after.plain.end(), before.plain.begin(), before.plain.end());
  take(after.telling, count);
  take(after.plain, count);
  for (uint32_t a : picked) {
    uint8_t held = ReadEmulatorByte(static_cast<EmulatorAddress>(a));
    ++finding.read;
    uint8_t recorded = EntryValue(EntryBefore(a));
    if (held != recorded) {
      finding = {true, true, a, recorded, held, finding.read};
      return finding;
    }
  }
  return finding;
}

void ForgetRecord() {
  if (Kept.record == nullptr) return;
  for (uint32_t a = 0; a < RecordAddresses; ++a) {
    StoreEntry(*Kept.record, a, UnknownByteEntry);
    Kept.before[a] = UnknownByteEntry;
  }
  SyncRecordEntries(*Kept.record, 0, RecordAddresses);
  CountRecordChange(*Kept.record);
}

}  // namespace kavlo
