// Record files for tests, written out line by line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kavlo::test {

// An Intel HEX record of type at address with data, its checksum and end after it.
inline std::string IntelHexRecord(uint16_t address, uint8_t type, const std::vector<uint8_t>& data,
                                  const char* end = "\n") {
  std::vector<uint8_t> fields = {static_cast<uint8_t>(data.size()),
                                 static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
                                 type};
  fields.insert(fields.end(), data.begin(), data.end());
  unsigned sum = 0;
  std::string text = ":";
  char hex[3];
  for (uint8_t b : fields) {
    sum += b;
    std::snprintf(hex, sizeof hex, "%02X", b);
    text += hex;
  }
  std::snprintf(hex, sizeof hex, "%02X", static_cast<uint8_t>(-sum));
  return text + hex + end;
}

}  // namespace kavlo::test
