// A count of bytes as the texts print it: "1 byte", "0 bytes", "4096 bytes".
#pragma once

#include <cstdint>
#include <string>

namespace kavlo {

inline std::string ByteCount(uint64_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

}  // namespace kavlo
