// What kavlo last wrote to one emulator, kept in a file of the record folder and mapped shared, so
// that every run and every kavlo process on that emulator, of any user, sees the same record at
// once. A header holds a change counter, which each write of the record bumps, who holds the
// emulator, and the chunks of addresses whose entries on the disk may not be trusted after a crash;
// then two bytes for each address, a known mark and the byte, stored together so that no crash
// parts one from the other.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ports/SimulatedEmulator.h"

namespace kavlo {

constexpr uint32_t RecordAddresses = EmulatorMemorySize;  // an entry for each byte of the emulator
// The addresses fall in 32 chunks, each one bit of the unsettled chunks.
constexpr uint32_t RecordChunkSize = RecordAddresses / 32;
constexpr uint32_t AllRecordChunks = ~uint32_t{0};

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
  std::string path;
};

// The record of the emulator called identity (FileIdentity's for a memory file, "/dev/parport0"),
// opened in folder, which is made when missing; a new record knows nothing, and has its disk space
// from the start. A file that is no record of this emulator, or one this user may not write, is
// made anew where the folder lets it. "" or why no record can be kept.
std::string OpenRecordFile(RecordFile& record, const std::string& folder,
                           const std::string& identity);
void CloseRecordFile(RecordFile& record);

// The folder the records live in: KAVLO_RECORD_DIR when it is set to a whole path; else the
// machine's folder made by the install, when there is one; else the state folder beside the default
// memory file. "" when none is known.
std::string RecordFolder();

// Whether the record's name still stands for the whole file it has mapped: false once it was
// deleted, renamed over or cut short.
bool RecordStillNamed(const RecordFile& record);

// Whether the file at path, by whatever name it is reached, is a record of some emulator: one a
// save must never replace.
bool IsRecordFileAt(const std::string& path);

// What the record of the port at device (/dev/parport0, or an adapter's name) is kept under: the
// device number of a device node, by whatever path it is reached; else the name as it stands.
std::string DeviceIdentity(const std::string& device);
// A descriptor whose lock stands for the emulator at device when it is no memory file: the device
// node itself when there is one, else a lock file beside its record in folder, which is never
// replaced. -1 when neither can be opened.
int OpenEmulatorLock(const std::string& folder, const std::string& device);

// Inline: the link reads or writes an entry around each byte it moves.
inline uint16_t LoadEntry(const RecordFile& record, uint32_t address) {
  return __atomic_load_n(&record.entries[address], __ATOMIC_RELAXED);
}
// An entry that holds already is not written again: a load of an image much like the one before
// dirties only the pages of what changed, and only those go to the disk.
inline void StoreEntry(const RecordFile& record, uint32_t address, uint16_t entry) {
  if (__atomic_load_n(&record.entries[address], __ATOMIC_RELAXED) == entry) return;
  __atomic_store_n(&record.entries[address], entry, __ATOMIC_RELAXED);
}
// Maps the entries of chunks in one step, rather than a page fault at the first look at each of
// their pages; a page then faults once more only where an entry of it changes.
void ReadyRecordEntries(const RecordFile& record, uint32_t chunks);
// Makes the entries first..first + count - 1 last through a crash of the machine.
void SyncRecordEntries(const RecordFile& record, uint32_t first, uint32_t count);

// The chunks whose entries may claim bytes the emulator does not hold once the machine has gone
// down: marked, and the mark on the disk, before an operation writes there; cleared once what it
// wrote and its entries are on the disk. In the same boot of the machine, every process sees the
// entries as written, and they hold.
uint32_t UnsettledChunks(const RecordFile& record);
bool UnsettledInThisBoot(const RecordFile& record);
// Adds chunks to the unsettled ones, in this boot; the header reaches the disk before it returns
// when anything changed.
void MarkUnsettled(const RecordFile& record, uint32_t chunks);
void ClearUnsettled(const RecordFile& record);

// The emulator's change stamp (EmulatorChangeStamp) as it stood when the record was last settled;
// 0 when none was kept. Another stamp now: something wrote the emulator outside the record.
int64_t RecordStamp(const RecordFile& record);
void SetRecordStamp(const RecordFile& record, int64_t stamp);

// The process inside an operation that writes, while it writes: one still named once the lock is
// had died part way, and what it wrote is not in the entries.
int32_t RecordWriter(const RecordFile& record);
void SetRecordWriter(const RecordFile& record, bool writing);

// The change counter: another process's writes move it.
uint64_t RecordChanges(const RecordFile& record);
void CountRecordChange(const RecordFile& record);

// Who holds the emulator for what, while an operation runs: shown to a process that waits for it.
void SetRecordHolder(const RecordFile& record, const char* activity);
void ClearRecordHolder(const RecordFile& record);
// "kavlo (process 123) is loading", or "" when no kavlo says it holds the emulator, or the one
// that said so has ended.
std::string RecordHolder(const RecordFile& record);

// A lock on the descriptor for one operation: Try takes it if it is free, Wait waits for it until a
// signal comes; both say whether it is taken.
bool TryLockFile(int fd);
bool WaitLockFile(int fd);
void UnlockFile(int fd);

// From the bus-error handler: at, in a mapped record cut short by another program, ends the
// program with the reason; otherwise returns.
void EndOnRecordFault(const void* at);

}  // namespace kavlo
