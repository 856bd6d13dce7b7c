#include "link/RecordKeeping.h"

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

#include "platform/ports/EmulatorHold.h"

namespace kavlo {

Keeping Kept;

namespace {

constexpr uint32_t ProbedAddresses = 32;

// The entries of chunks are forgotten, on the disk before the mark that they may be wrong goes.
void ForgetChunks(const RecordFile& record, uint32_t chunks) {
  for (uint32_t a = 0; a < RecordAddresses; ++a) {
    if ((chunks & ChunkBit(a)) != 0) StoreEntry(record, a, UnknownByteEntry);
  }
  SyncRecordEntries(record, 0, RecordAddresses);
  CountRecordChange(record);
}

}  // namespace

void StartKeeping(PrinterPort& port, RecordFile* record, bool update, bool outside) {
  Kept.port = &port;
  Kept.record = record;
  Kept.update = update && record != nullptr;
  Kept.knownBits = outside ? UnknownByteEntry : 0xFFFF;
  Kept.declared = 0;
  Kept.marked = 0;
  // All at once, a few thousand bytes, only after an operation that wrote.
  if (Kept.counts.written != 0) std::fill(std::begin(Kept.written), std::end(Kept.written), 0);
  Kept.counts = KeptCounts{};
  Kept.skipped = NoAddress;
  Kept.probe = ProbeFinding{};
  if (record == nullptr) return;
  ForgetUnsettled(*record);
  // The emulator written since the record was settled, by a program that does not keep it.
  int64_t stamp = RecordStamp(*record);
  if (stamp != 0 && stamp != EmulatorChangeStamp(port)) {
    ForgetChunks(*record, AllRecordChunks);
    SetRecordStamp(*record, 0);
    Kept.probe.writtenOutside = true;
  }
}

void ForgetUnsettled(const RecordFile& record) {
  uint32_t unsettled = UnsettledChunks(record);
  bool writerDied = RecordWriter(record) != 0;
  if (unsettled == 0 || (!writerDied && UnsettledInThisBoot(record))) return;
  ForgetChunks(record, unsettled);
  SetRecordWriter(record, false);
  ClearUnsettled(record);
}

void SettleKept(PrinterPort& port, RecordFile& record) {
  if (UnsettledChunks(record) == 0) return;
  // The bytes reach the memory file's disk before the entries that call them known.
  SyncEmulatorMemory(port);
  SyncRecordEntries(record, 0, RecordAddresses);
  ClearUnsettled(record);
  SetRecordStamp(record, EmulatorChangeStamp(port));
}

bool EndKeeping() {
  bool wrote = Kept.counts.written != 0;
  // So that every other record of this emulator sees the writes: one this process could not keep,
  // another user's in the state folder.
  if (wrote && Kept.port != nullptr) MarkEmulatorWritten(*Kept.port);
  if (Kept.record != nullptr && Kept.marked != 0) {
    SetRecordWriter(*Kept.record, false);
    SetRecordStamp(*Kept.record, EmulatorChangeStamp(*Kept.port));  // as this operation left it
    CountRecordChange(*Kept.record);
  }
  Kept.record = nullptr;
  return wrote;
}

void DeclareWrites(uint32_t first, uint32_t last) {
  for (uint32_t a = first - first % RecordChunkSize; a <= last; a += RecordChunkSize) {
    Kept.declared |= ChunkBit(a);
  }
}

bool SkipHeldWrite(uint32_t a) {
  if (!Kept.probe.probed && !Kept.probe.writtenOutside) {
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

void MarkChunkUnsettled(uint32_t a) {
  // The count moves before the operation's first byte does, so that a view in another process
  // draws memory again after an operation that is killed part way, once its lock is free.
  if (Kept.marked == 0) CountRecordChange(*Kept.record);
  uint32_t chunks = Kept.declared != 0 ? Kept.declared | ChunkBit(a) : AllRecordChunks;
  MarkUnsettled(*Kept.record, chunks);
  SetRecordWriter(*Kept.record, true);
  ReadyRecordEntries(*Kept.record, chunks & ~Kept.marked);
  Kept.marked |= chunks;
}

ProbeFinding KeepingProbe() {
  return Kept.probe;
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
    uint16_t entry = LoadEntry(*Kept.record, a);
    if (a == from || KeptWrite(a) || !IsKnownEntry(entry)) continue;
    uint8_t value = EntryValue(entry);
    Group& group = a > from ? after : before;
    (value == 0x00 || value == 0xFF ? group.plain : group.telling).push_back(a);
  }
  std::mt19937_64 random(seed);
  std::vector<uint32_t> picked;
  if (count > 0 && IsKnownEntry(LoadEntry(*Kept.record, from)) && !KeptWrite(from)) {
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
  // A port that batches reads them all in one run; any other one by one, up to the first that
  // differs.
  std::vector<EmulatorAddress> addresses(picked.begin(), picked.end());
  std::vector<uint8_t> held(picked.size());
  bool batched = EmulatorBatches();
  if (batched) ReadEmulatorBytes(addresses.data(), addresses.size(), held.data());
  finding.read = batched ? static_cast<uint32_t>(picked.size()) : 0;
  for (size_t i = 0; i < picked.size(); ++i) {
    uint32_t a = picked[i];
    if (!batched) {
      held[i] = ReadEmulatorByte(addresses[i]);
      ++finding.read;
    }
    uint8_t recorded = EntryValue(LoadEntry(*Kept.record, a));
    if (held[i] != recorded) {
      finding = {true, true, a, recorded, held[i], finding.read};
      return finding;
    }
  }
  return finding;
}

void ForgetRecord() {
  if (Kept.record == nullptr) return;
  ForgetChunks(*Kept.record, AllRecordChunks);
}

}  // namespace kavlo
