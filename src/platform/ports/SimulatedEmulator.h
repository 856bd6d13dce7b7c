// The simulated emulator: a device model that watches the printer-port registers the way the
// emulator's hardware does and keeps its 128 KiB memory in a shared file mapping.
#pragma once

#include <cstdint>
#include <string>

namespace kavlo {

constexpr uint32_t EmulatorMemorySize = 0x20000;

// The registers are kept as words, not bytes: byte stores may alias anything and would make
// the compiler reload every other value around each register access.
struct SimulatedEmulator {
  uint8_t* memory = nullptr;  // EmulatorMemorySize bytes, byte a at offset a
  uint32_t data = 0;          // last value written to the data register
  uint32_t control = 0;       // last value written to the control register
  uint32_t frame = 0;         // the 24 frame bits shifted in so far
  uint32_t address = 0;       // 17-bit address of the current transaction
  uint32_t value = 0;         // data byte of the current frame
  uint32_t output = 0;        // read-back shift register, bit 7 on status bit 7
  uint32_t bankPending = 0;   // the first bank clock after the latch carries address bit 16

  // Register writes: offset 0 data, 2 control (1, the status register, is read-only).
  void Out(uint16_t reg, uint8_t v) {
    if (reg == 0) {
      data = v;
      return;
    }
    if (reg != 2) return;
    switch (v) {
      case 0x03:
        frame = ((frame << 1) | (data & 1u)) & 0xFFFFFFu;
        break;
      case 0x02: {
        uint32_t bits = ~frame & 0xFFFFFFu;  // every bit travels as its complement
        address = bits >> 8;
        value = bits & 0xFFu;
        bankPending = 1;
        break;
      }
      case 0x01:
        if (bankPending) {
          address = (address & 0xFFFFu) | ((~data & 1u) << 16);
          bankPending = 0;
        }
        break;
      case 0x04:
        memory[address & 0x1FFFFu] = static_cast<uint8_t>(value);
        break;
      case 0x08:
        if (control == 0x0A) output = memory[address & 0x1FFFFu];
        break;
      case 0x09:
        output = (output << 1) & 0xFFu;
        break;
      default:
        break;
    }
    control = v;
  }

  uint8_t In(uint16_t reg) const {
    if (reg == 1) return static_cast<uint8_t>((output & 0x80u) | 0x7Fu);
    return static_cast<uint8_t>(reg == 0 ? data : control);
  }
};

// Opens the memory file at path, creating it filled with 0xFF when missing, and maps it; each
// operation takes its lock (MemoryFileDescriptor) meanwhile; a file the user may not write is
// mapped for reading only, and a write into it ends the program with the reason. makeFolders
// creates missing folders above path; otherwise a missing folder is an error. Returns "" or what
// stands in the way, for a message.
std::string OpenSimulatedEmulator(SimulatedEmulator& sim, const std::string& path,
                                  bool makeFolders);
void CloseSimulatedEmulator(SimulatedEmulator& sim);

// True when path names the same file (device and inode) as sim's memory file.
bool UsesMemoryFile(const SimulatedEmulator& sim, const std::string& path);

// True when path names a memory file that a running simulated emulator holds, of this process
// or of another.
bool MemoryFileInUse(const std::string& path);

// The descriptor of sim's memory file, whose lock an operation takes; -1 when it has none.
int MemoryFileDescriptor(const SimulatedEmulator& sim);
// What the record of the emulator is kept under: "sim:", the device, the inode and the birth of
// the memory file open at fd, the same by every path and every user that reach it, and never that
// of an earlier file whose inode it was given. "" when fstat fails.
std::string FileIdentity(int fd);
std::string MemoryFileIdentity(const SimulatedEmulator& sim);
// The memory file's change time in ns, which every write to it by any program moves (a write
// through the mapping once its pages were synced); 0 for a sim with no memory file.
int64_t MemoryFileChanged(const SimulatedEmulator& sim);
// Moves the change time on, as a write through the mapping may not (its pages already written).
void TouchMemoryFile(const SimulatedEmulator& sim);
// Makes what was written to sim's memory last through a crash of the machine; nothing for a sim
// with no memory file.
void SyncMemoryFile(const SimulatedEmulator& sim);

// "" while sim's memory file is whole and still has a name; else what happened to it.
std::string MemoryFileTrouble(const SimulatedEmulator& sim);

// A memory file or a record cut short under its mapping faults on the next access, and so does a
// write into a read-only memory file (readOnly): the program ends with the reason and the terminal
// given back, not with a signal death. Installing it again changes nothing.
void CatchBusErrors(bool readOnly);

// The memory file used when no path is given: $XDG_STATE_HOME/kavlo/emulator.bin, else under
// the home folder. "" with the cause in error when no home folder is known.
std::string DefaultEmulatorPath(std::string& error);

}  // namespace kavlo
