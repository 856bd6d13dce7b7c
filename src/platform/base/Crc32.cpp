#include "platform/base/Crc32.h"

#include <zlib.h>

namespace kavlo {

// The blocks are ranges of emulator memory, far below zlib's 32-bit length.
uint32_t Crc32(const uint8_t* bytes, size_t count) {
  return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), bytes, static_cast<uInt>(count)));
}

}  // namespace kavlo
