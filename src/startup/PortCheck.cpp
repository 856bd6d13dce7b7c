#include "startup/PortCheck.h"

#include <cstdio>

#include "link/EmulatorLink.h"
#include "link/EmulatorTurn.h"
#include "link/PortSet.h"
#include "platform/dos/Bios.h"
#include "platform/dos/Console.h"
#include "platform/ports/Ports.h"
#include "startup/EmulatorWait.h"

namespace kavlo {

namespace {

// Addresses in both banks, with every address line moving between them; the patterns move
// every data bit both ways.
constexpr EmulatorAddress CheckedAddresses[] = {0x00000, 0x0A5C3, 0x15A3C, 0x1FFFF};
constexpr uint8_t Patterns[] = {0x55, 0xAA};

// What status bit 7 showed when no emulator answered, and what that suggests.
struct Finding {
  const char* showed;
  const char* suggests;
};
constexpr Finding AlwaysLow = {"status bit 7 was always 0 (pin 11 high)",
                               "nothing is attached, or the cable's pin 11 is not wired"};
constexpr Finding AlwaysHigh = {"status bit 7 was always 1 (pin 11 low)",
                                "the emulator has no power"};
constexpr Finding Noise = {"status bit 7 changed, but not as the bytes written (noise)",
                           "a loose cable or ground, or the cable's pin 11 is not wired"};

struct Reading {
  bool answers = true;
  bool anyLow = false, anyHigh = false;  // any bit read as 0, as 1
  void Saw(uint8_t byte) {
    anyLow = anyLow || byte != 0xFF;
    anyHigh = anyHigh || byte != 0x00;
  }
};

// Each address: its byte, then each pattern written and read back; the byte goes back where the
// emulator kept the patterns.
Reading CheckAddresses() {
  Reading reading;
  for (EmulatorAddress address : CheckedAddresses) {
    uint8_t held = ReadEmulatorByte(address);
    reading.Saw(held);
    bool kept = true;
    for (uint8_t pattern : Patterns) {
      WriteEmulatorByte(pattern, address);
      uint8_t back = ReadEmulatorByte(address);
      reading.Saw(back);
      kept = kept && back == pattern;
    }
    if (kept) {
      WriteEmulatorByte(held, address);
      kept = ReadEmulatorByte(address) == held;
    }
    reading.answers = reading.answers && kept;
  }
  return reading;
}

}  // namespace

int CheckPortFromCommandLine(const std::vector<std::string>& arguments) {
  int port = 1;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (word.size() != 2 || word[0] != '-' || word[1] < '1' || word[1] > '3') {
      std::fprintf(stderr, "kavlo: --check takes -1, -2 or -3, not '%s'\n", word.c_str());
      return 2;
    }
    port = word[1] - '0';
  }
  std::string lpt = "LPT" + std::to_string(port);
  ChoosePort(PeekBiosWord(static_cast<uint16_t>(0x08 + 2 * (port - 1))));
  if (DataPort == 0) {
    WriteLine(" No printer port at " + lpt + ": nothing checked");
    return 1;
  }
  std::string name = lpt + " (" + PortName(port - 1) + ")";
  SetupCommandLineWait(false);  // a port that cannot be claimed ends the program with the reason
  Reading reading;
  {
    EmulatorTurn turn("checking");
    if (turn.taken) reading = CheckAddresses();
  }
  if (LinkFailed()) {
    std::fprintf(stderr, "kavlo: the wait for the emulator was given up: nothing was checked\n");
    return 1;
  }
  if (reading.answers) {
    WriteLine(" " + name + ": the emulator answers; " +
              std::to_string(std::size(CheckedAddresses)) +
              " addresses written, read back and given their bytes back");
    return 0;
  }
  const Finding& finding = !reading.anyHigh ? AlwaysLow : !reading.anyLow ? AlwaysHigh : Noise;
  WriteLine(" " + name + ": no emulator answers; " + finding.showed);
  WriteLine(std::string(" That suggests: ") +
            (PortName(port - 1) == "absent" ? "KAVLO_PORTS names it absent: nothing is attached"
                                            : finding.suggests));
  return 1;
}

}  // namespace kavlo
