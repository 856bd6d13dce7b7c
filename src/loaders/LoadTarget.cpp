#include "loaders/LoadTarget.h"

#include <vector>

#include "link/RecordKeeping.h"

namespace kavlo {

namespace {

// The bytes written since the last read-back on a port that batches, as the emulator keeps
// their addresses.
constexpr size_t VerifyBlock = 4096;
struct Unverified {
  std::vector<EmulatorAddress> addresses;
  std::vector<uint8_t> values, held;
  std::bitset<MemorySize> pending;
};
Unverified Written;

// Reads the block back; false at the first byte that differs, or when the emulator could not be
// taken. The block is empty after it.
bool ReadBackBlock(VerifyMismatchAt& mismatch) {
  size_t count = Written.addresses.size();
  Written.held.resize(count);
  ReadEmulatorBytes(Written.addresses.data(), count, Written.held.data());
  bool same = !LinkFailed();
  for (size_t i = 0; i < count && same; ++i) {
    if (Written.held[i] == Written.values[i]) continue;
    mismatch = {Written.addresses[i], Written.values[i], Written.held[i]};
    same = false;
  }
  for (EmulatorAddress a : Written.addresses)
    Written.pending.reset(static_cast<uint32_t>(a) % MemorySize);
  Written.addresses.clear();
  Written.values.clear();
  return same;
}

}  // namespace

bool StoreVerifiedByte(uint8_t value, EmulatorAddress address, VerifyMismatchAt& mismatch) {
  uint32_t a = static_cast<uint32_t>(address) % MemorySize;
  // A second write to an address waiting to be read back would hide the first one's byte.
  if (Written.pending.test(a) && !ReadBackBlock(mismatch)) return false;
  WriteEmulatorByte(value, address);
  if (LinkFailed()) return false;
  if (!EmulatorBatches()) {
    uint8_t readBack = ReadEmulatorByte(address);
    mismatch = {address, value, readBack};
    return readBack == value && !LinkFailed();
  }
  Written.addresses.push_back(address);
  Written.values.push_back(value);
  Written.pending.set(a);
  return Written.addresses.size() < VerifyBlock || ReadBackBlock(mismatch);
}

bool FinishStores(const LoadTarget& target, VerifyMismatchAt& mismatch) {
  return target.capture != nullptr || Written.addresses.empty() || ReadBackBlock(mismatch);
}

void DeclareLoadPlaces(const LoadTarget& target, uint64_t first, uint64_t count) {
  if (target.capture != nullptr || count == 0) return;
  if (count >= MemorySize) {
    DeclareWrites(0, MemorySize - 1);
    return;
  }
  auto start = static_cast<uint32_t>(first % MemorySize);
  uint64_t last = start + count - 1;
  if (last < MemorySize) {
    DeclareWrites(start, static_cast<uint32_t>(last));
    return;
  }
  DeclareWrites(start, MemorySize - 1);
  DeclareWrites(0, static_cast<uint32_t>(last - MemorySize));
}

}  // namespace kavlo
