// The DOS I/O result codes that the system's messages know (2 file not found, 5 access denied,
// 150 write protected, ...): errno mapped to them in one table, and each code's meaning.
#pragma once

#include <cstdint>

namespace kavlo {

enum class IoDirection { Open, Read, Write };
uint16_t IoCodeFromErrno(int error, IoDirection direction);
const char* IoCodeMeaning(uint16_t code);

}  // namespace kavlo
