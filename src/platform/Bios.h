// The few words of the PC BIOS data area the system reads: the LPT1..LPT3 base words at offsets
// 8, 0x0A, 0x0C and the video mode byte at 0x49, built from the port table and the screen.
#pragma once

#include <cstdint>

namespace kavlo {

uint16_t PeekBiosWord(uint16_t offset);
uint8_t PeekBiosByte(uint16_t offset);

}  // namespace kavlo
