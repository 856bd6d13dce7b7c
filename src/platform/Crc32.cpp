#include "platform/Crc32.h"

#include <zlib.h>

namespace kavlo {

uint32_t Crc32(const uint8_t* bytes, size_t count) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (count > 0) {  // zlib takes the length as a 32-bit count
    auto n = static_cast<uInt>(count < 0x40000000u ? count : 0x40000000u);
    crc = crc32(crc, bytes, n);
    bytes += n;
    count -= n;
  }
  return static_cast<uint32_t>(crc);
}

}  // namespace kavlo
