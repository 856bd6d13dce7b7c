// Hex text helpers: upper-case digits out, forgiving parsers in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kavlo {

std::string HexByte(uint8_t value);
std::string HexWord(uint16_t value);
// value in as many digits as it takes, and at least digits of them (0 in front).
std::string HexNumber(uint64_t value, size_t digits);
// Five characters: "1" above 0xFFFF, else below (a space in the memory view, "0" where addresses
// stand as five digits); then the low 16 bits.
std::string HexAddress(int32_t value, char below = ' ');
// 0-9, A-F or a-f.
bool IsHexDigit(char c);
// Hex digits of either case count, anything else is passed over; 16-bit arithmetic.
uint16_t ParseHexWord(std::string_view text);
// Fills values with the first count two-character fields of text, each as ParseHexWord reads it;
// a field that the text's end cuts short gives what remains of it, 0 when nothing does.
void ParseHexFields(std::string_view text, uint8_t* values, size_t count);
// Every character counts as a digit (upper-cased, code - 48 or (code - 55) mod 256); 32-bit.
uint32_t ParseHexLong(std::string_view text);

}  // namespace kavlo
