#include "link/EmulatorLink.h"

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
  WriteTransaction(value, address);
  AfterWrite(a, value);
}

uint8_t ReadEmulatorByte(EmulatorAddress address) {
  if (!EmulatorTaken()) {
    if (!TakeEmulator("reading", TurnMode::Outside)) return 0xFF;
    uint8_t value = ReadEmulatorByte(address);
    GiveBackEmulator();
    return value;
  }
  uint32_t a = RecordIndex(address);
  uint8_t value = 0;
  if (SkippedRead(a, value)) return value;
  value = ReadTransaction(address);
  AfterRead(a, value);
  return value;
}

}  // namespace kavlo
