// What every loader has in common: the call (file name, offset) and the LoadResult byte it gives
// back, and the one routine that turns a result code into a message line.
#pragma once

#include <cstdint>
#include <string>

namespace kavlo {

// 0 loaded; 1..254 the I/O code of the open; 255 a byte read back differently (binary loader).
using LoadResult = uint8_t;

constexpr LoadResult VerifyMismatch = 255;

// Writes the message of an I/O result code and a line end; a code without one writes nothing.
void ShowFileError(uint16_t code);
// The message of a result code, or nullptr.
const char* FileErrorText(uint16_t code);

}  // namespace kavlo
