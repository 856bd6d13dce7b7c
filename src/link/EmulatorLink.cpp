#include "link/EmulatorLink.h"

#include <algorithm>
#include <vector>

#include "link/EmulatorTurn.h"
#include "link/LinkSequence.h"
#include "link/PortSet.h"
#include "link/RecordKeeping.h"
#include "platform/ports/PortAccess.h"

namespace kavlo {

namespace {

// The record's index of an address: the device ignores the bits above 16.
uint32_t RecordIndex(EmulatorAddress address) {
  return static_cast<uint32_t>(address) & 0x1FFFFu;
}

// Flattened: the whole transaction, device model included, becomes one straight run of code.
[[gnu::flatten]] void WriteTransaction(uint8_t value, EmulatorAddress address) {
  RunOnPort<WriteStates>(*ChosenPort, [&](auto& pins) { WriteSequence(pins, value, address); });
}

[[gnu::flatten]] uint8_t ReadTransaction(EmulatorAddress address) {
  return static_cast<uint8_t>(
      RunOnPort<ReadStates>(*ChosenPort, [&](auto& pins) { ReadSequence(pins, address); }));
}

// The queue of a batching port: the states of the writes and reads made since its last run, which
// runs when a read needs its samples, when it is full, and when the operation ends.
constexpr size_t QueueCapacity = size_t{1} << 17;  // states: 885 writes or 736 reads
struct StateQueue {
  std::vector<PinState> states;
  std::vector<uint8_t> samples;
  PortBackend* backend = nullptr;  // the backend the states are for
  void Put(const PinState& state) { states.push_back(state); }
};
StateQueue Queue;

bool Batching() {
  return ChosenPort->backend->Batches();
}

// Runs the queue on its backend; the samples, 8 for each read queued, in the order of the reads.
void RunQueue() {
  if (Queue.states.empty()) return;
  Queue.samples.resize(Queue.states.size());
  Queue.backend->Run(Queue.states.data(), Queue.states.size(), Queue.samples.data());
  Queue.states.clear();
}

// Makes room in the queue for one more operation of the chosen port's.
void RoomFor(size_t states) {
  if (Queue.backend != ChosenPort->backend || Queue.states.size() + states > QueueCapacity) {
    RunQueue();
    Queue.backend = ChosenPort->backend;
  }
}

void QueueWrite(uint8_t value, EmulatorAddress address) {
  RoomFor(WriteStates);
  PinWriter<StateQueue> pins{Queue};
  WriteSequence(pins, value, address);
}

// The byte of the read whose samples start at first.
uint8_t ByteOfSamples(const uint8_t* first) {
  uint8_t byte = 0;
  for (unsigned i = 0; i < ReadSamples; ++i) byte = static_cast<uint8_t>((byte << 1) | first[i]);
  return byte;
}

// Reads count addresses on a batching port, in runs as long as the queue holds.
void QueueReads(const EmulatorAddress* addresses, size_t count, uint8_t* bytes) {
  size_t done = 0;
  while (done < count) {
    RoomFor(ReadStates);
    size_t room = (QueueCapacity - Queue.states.size()) / ReadStates;
    size_t end = std::min(count, done + room);
    std::vector<size_t> read;  // the indexes read in this run, in order
    for (size_t i = done; i < end; ++i) {
      uint32_t a = RecordIndex(addresses[i]);
      if (SkippedRead(a, bytes[i])) continue;
      PinWriter<StateQueue> pins{Queue};
      ReadSequence(pins, addresses[i]);
      read.push_back(i);
    }
    RunQueue();
    for (size_t k = 0; k < read.size(); ++k) {
      size_t i = read[k];
      bytes[i] = ByteOfSamples(Queue.samples.data() + k * ReadSamples);
      AfterRead(RecordIndex(addresses[i]), bytes[i]);
    }
    done = end;
  }
}

// A read on a port that does not batch, unless the record tells the byte (into byte) without one.
inline void ReadUnbatched(EmulatorAddress address, uint8_t& byte) {
  uint32_t a = RecordIndex(address);
  if (SkippedRead(a, byte)) return;
  byte = ReadTransaction(address);
  AfterRead(a, byte);
}

}  // namespace

void WriteEmulatorByte(uint8_t value, EmulatorAddress address) {
  if (!EmulatorTaken()) {
    if (!TakeEmulator("writing", TurnMode::Outside)) return;
    WriteEmulatorByte(value, address);
    GiveBackEmulator();
    return;
  }
  uint32_t a = RecordIndex(address);
  if (SkipWrite(a, value)) return;
  BeforeWrite(a);
  if (Batching()) {
    QueueWrite(value, address);
  } else {
    WriteTransaction(value, address);
  }
  AfterWrite(a, value);
}

uint8_t ReadEmulatorByte(EmulatorAddress address) {
  if (!EmulatorTaken()) {
    if (!TakeEmulator("reading", TurnMode::Outside)) return 0xFF;
    uint8_t value = ReadEmulatorByte(address);
    GiveBackEmulator();
    return value;
  }
  uint8_t value = 0;
  if (Batching()) {
    QueueReads(&address, 1, &value);
  } else {
    ReadUnbatched(address, value);
  }
  return value;
}

void ReadEmulatorBytes(const EmulatorAddress* addresses, size_t count, uint8_t* bytes) {
  if (count == 0) return;
  if (!EmulatorTaken()) {
    if (!TakeEmulator("reading", TurnMode::Outside)) return;
    ReadEmulatorBytes(addresses, count, bytes);
    GiveBackEmulator();
    return;
  }
  if (Batching()) {
    QueueReads(addresses, count, bytes);
    return;
  }
  for (size_t i = 0; i < count; ++i) ReadUnbatched(addresses[i], bytes[i]);
}

void ReadEmulatorBlock(EmulatorAddress first, size_t count, uint8_t* bytes) {
  std::vector<EmulatorAddress> addresses(count);
  for (size_t i = 0; i < count; ++i) addresses[i] = first + static_cast<EmulatorAddress>(i);
  ReadEmulatorBytes(addresses.data(), count, bytes);
}

bool EmulatorBatches() {
  return Batching();
}

void FlushEmulatorWrites() {
  RunQueue();
}

}  // namespace kavlo
