// The emulator on seven GPIO lines of one chip, through the kernel's GPIO character device
// (libgpiod): the lines of data bits 0 and 1, control bits 0 to 3 and status bit 7, each at the
// level a printer port's connector pin carries for the same register value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ports/Ports.h"

namespace kavlo {

// The lines in the order a KAVLO_PORTS entry names them: D0, D1, C0, C1, C2, C3, S7.
constexpr int GpioLineCount = 7;

struct GpioLines {
  std::string chip;  // a name (gpiochip0), a path (/dev/gpiochip0), a number or a label
  unsigned offsets[GpioLineCount] = {};
};

// Reads "CHIP:D0,D1,C0,C1,C2,C3,S7", the text of an entry after "gpio:" and before any @TIME.
// False with a message for stderr in error.
bool ReadGpioLines(const std::string& text, GpioLines& lines, std::string& error);

// A backend on lines, each state of the pins held holdNanos at least; it lasts until the program
// ends. device is what the emulator is known by: "gpio:" the chip's path and the offsets, or ""
// when the chip cannot be opened now (the backend then refuses its claims with the reason).
PortBackend* MakeGpioPort(const GpioLines& lines, uint32_t holdNanos, std::string& device);

// A GPIO chip of this machine, as the kernel names it.
struct GpioChip {
  std::string name;   // gpiochip0
  std::string label;  // pinctrl-bcm2711
  unsigned lines = 0;
  bool denied = false;  // there, but the user may not open it (label and lines unknown)
};

// The chips the kernel offers, by name; trouble says why they cannot be listed, "" when they can.
std::vector<GpioChip> FindGpioChips(std::string& trouble);

}  // namespace kavlo
