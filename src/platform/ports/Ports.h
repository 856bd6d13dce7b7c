// Printer ports LPT1..LPT3 as the rest of the system sees them: set up from the KAVLO_PORTS
// setting or from the real ports found, claimed, checked and given back. The table of what stands
// at each position is in PortTable.h, for the few parts that reach a port's registers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavlo {

// Why a real port could not be claimed.
struct PortRefusal {
  std::string device;   // /dev/parport0
  bool denied = false;  // no permission; otherwise busy or not openable
  bool again = false;   // refused before and told then: the port reads as absent
  std::string message;  // the backend's own line for stderr, when it words the reason itself
};

// A printer port's registers, by their offset from its base word.
enum PortRegister : uint16_t { DataRegister = 0, StatusRegister = 1, ControlRegister = 2 };

// One register access of the link's sequence, as the port's pins stand after it: the values of
// the data and the control register, which of the two the access wrote (or, for a sample, that
// status bit 7 is read with the pins unchanged), and the busy pause after it, in no-operation
// instructions. A sequence is a run of these; each one holds the pins for at least the port's
// access time, and only one register changes from one state to the next.
enum class PinAccess : uint8_t { Data, Control, Sample };
struct PinState {
  uint8_t data = 0;
  uint8_t control = 0x08;  // the idle value every operation leaves
  PinAccess access = PinAccess::Data;
  uint8_t pause = 0;
};

// What a port's register accesses reach: a real printer port, the simulated emulator, nothing
// at all, a USB cable, or a test's fake.
struct PortBackend {
  virtual ~PortBackend() = default;
  // Puts out count states in order and stores status bit 7 (0 or 1) of each sample in samples,
  // in order. The default makes each state its register access through Out and In; a backend
  // that drives pins rather than registers puts the states out itself.
  virtual void Run(const PinState* states, size_t count, uint8_t* samples);
  // True when runs of many operations pay (a round trip per run costs far more than a state):
  // the link then queues the states of writes and reads, and runs them in long runs.
  virtual bool Batches() const { return false; }
  virtual void Out(uint16_t /*reg*/, uint8_t /*value*/) {}  // the data or the control register
  virtual uint8_t In(uint16_t /*reg*/) { return 0xFF; }     // the status register, or any
  // Takes the port for this process, for one operation; a port that needs no claim says yes.
  virtual bool Claim(PortRefusal&) { return true; }
  // Gives the port back at the end of the operation.
  virtual void Release() {}
  // Forgets an earlier refusal, so that the next access or claim tries again.
  virtual void ForgetRefusal() {}

 protected:
  // For a run before any claim: the port is claimed now, or the program ends with the reason. A
  // port refused and told before runs the states as an absent port, and says so with true: the
  // run is made.
  bool RanUnclaimed(const PinState* states, size_t count, uint8_t* samples);
};

// A real printer port of this machine, as the port scan found it.
struct FoundPort {
  std::string name;        // parport0
  std::string device;      // /dev/parport0
  unsigned long base = 0;  // I/O address, 0 when the system does not tell
  PortBackend* backend = nullptr;
};

// True when no KAVLO_PORTS was set and no real port was found, so that LPT1 is the simulator.
extern bool SimulatorStoodIn;

// Builds the port table from KAVLO_PORTS, or from the real ports found when it is not set. The
// whole setting is checked before any memory file is made. On failure returns false with a
// one-line message for stderr in error.
bool SetupPorts(const char* setting, const std::vector<FoundPort>& found, std::string& error);
// The same with this machine's real ports, scanned only when the setting needs them: when it is
// not set, or an entry names a printer port. A run on other ports never loads their library.
bool SetupPorts(const char* setting, std::string& error);

// Empties every position and gives back the memory files, whatever backend stands there.
void ClearPorts();

// What KAVLO_PORTS or the port scan called the port at position 0..2 (LPT1..LPT3).
const std::string& PortName(int position);

// True when path names the same file (device and inode) as the memory file of a simulated port,
// or the memory file of another running kavlo.
bool IsSimulatedMemoryFile(const std::string& path);

// Ends the program with the reason when a simulated port's memory file was deleted or cut short
// since it was opened, as nothing written to it would last.
void CheckMemoryFiles();

// Gives back claimed real ports; runs at exit.
void ReleasePorts();

// Tries the claim of the real port whose BIOS word is word, and gives it back (other backends need
// no claim): false for a new refusal. A refused port reads as absent until RetryRefusedPorts.
bool ClaimPortAt(uint16_t word, PortRefusal& refusal);
void RetryRefusedPorts();
// The one line for stderr that says what stands in the way and how to fix it.
std::string RefusalMessage(const PortRefusal& refusal);

}  // namespace kavlo
