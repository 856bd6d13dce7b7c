// The CRC-32 that EPROM programmers and zip tools show for a block of bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavlo {

uint32_t Crc32(const uint8_t* bytes, size_t count);

}  // namespace kavlo
