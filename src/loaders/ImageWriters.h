// The text of a saved range in each file format: the raw bytes, Intel HEX records or
// S-records, each loading back byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kavlo {

// Appends the file text of count bytes that come from emulator address start on.
using ImageWriter = void (*)(std::string& out, uint32_t start, const uint8_t* bytes, size_t count);

void WriteBinaryImage(std::string& out, uint32_t start, const uint8_t* bytes, size_t count);
// 16-byte data records, an extended linear address record (04) before each 64 KiB above the
// first, an end record; CR LF line ends.
void WriteIntelHexImage(std::string& out, uint32_t start, const uint8_t* bytes, size_t count);
// An S0 header, S1 records when the range ends below 10000, else S2, and the matching S9 or S8
// end record; CR LF line ends.
void WriteSRecordImage(std::string& out, uint32_t start, const uint8_t* bytes, size_t count);

}  // namespace kavlo
