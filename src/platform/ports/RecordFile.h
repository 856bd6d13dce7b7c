// What kavlo last wrote to one emulator, kept in a file of the state folder and mapped shared, so
// that every run and every kavlo process on that emulator sees the same record at once. A header
// holds a change counter, which each write of the record bumps, and who holds the emulator; then
// two bytes for each address, a known mark and the byte, stored together so that no crash parts
// one from the other.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ports/SimulatedEmulator.h"

namespace kavlo {

constexpr uint32_t RecordAddresses = EmulatorMemorySize;  // an entry for each byte of the emulator

// An entry is 0 for an address whose byte is not known, else the mark in its low byte and the
// byte in its high byte.
constexpr uint16_t UnknownByteEntry = 0;
constexpr uint8_t KnownMark = 0x4B;
constexpr uint16_t KnownEntry(uint8_t value) {
  return static_cast<uint16_t>(KnownMark | value << 8);
}
constexpr bool IsKnownEntry(uint16_t entry) {
  return (entry & 0xFF) == KnownMark;
}
constexpr uint8_t EntryValue(uint16_t entry) {
  return static_cast<uint8_t>(entry >> 8);
}

struct RecordHeader;

struct RecordFile {
  RecordHeader* header = nullptr;
  uint16_t* entries = nullptr;  // RecordAddresses of them, address a at index a
  int fd = -1;
};

// The record of the emulator called identity ("sim:/path/memory.bin", "/dev/parport0"), opened in
// state folder, which is made when missing; a new record knows nothing. A file that is no record of
// this emulator is made anew. "" or why no record can be kept.
std::string OpenRecordFile(RecordFile& record, const std::string& folder,
                           const std::string& identity);
void CloseRecordFile(RecordFile& record);

// The folder the records live in: the state folder beside the default memory file. "" when no home
// folder is known.
std::string RecordFolder();

uint16_t LoadEntry(const RecordFile& record, uint32_t address);
void StoreEntry(const RecordFile& record, uint32_t address, uint16_t entry);
// Makes the entries first..first + count - 1 last through a crash of the machine.
void SyncRecordEntries(const RecordFile& record, uint32_t first, uint32_t count);

// The change counter: another process's writes move it.
uint64_t RecordChanges(const RecordFile& record);
void CountRecordChange(const RecordFile& record);

// Who holds the emulator for what, while an operation runs: shown to a process that waits for it.
void SetRecordHolder(const RecordFile& record, const char* activity);
void ClearRecordHolder(const RecordFile& record);
// "kavlo (process 123) is loading", or "" when no kavlo says it holds the emulator.
std::string RecordHolder(const RecordFile& record);

// A lock on the descriptor for one operation: Try takes it if it is free, Wait waits for it until a
// signal comes; both say whether it is taken.
bool TryLockFile(int fd);
bool WaitLockFile(int fd);
void UnlockFile(int fd);

}  // namespace kavlo
