// The words of the PC BIOS data area the system reads: the LPT1..LPT3 base words at offsets 8,
// 0x0A, 0x0C, built from the port table. The video mode is always the colour text mode 3.
#pragma once

#include <cstdint>

namespace kavlo {

uint16_t PeekBiosWord(uint16_t offset);

}  // namespace kavlo
