#include "loaders/HexText.h"

#include <algorithm>
#include <array>

namespace kavlo {

static constexpr char Digits[] = "0123456789ABCDEF";

std::string HexByte(uint8_t value) {
  return {Digits[value >> 4], Digits[value & 0x0F]};
}

std::string HexWord(uint16_t value) {
  return HexByte(static_cast<uint8_t>(value >> 8)) + HexByte(static_cast<uint8_t>(value));
}

std::string HexNumber(uint64_t value, size_t digits) {
  std::string text;
  for (; value != 0 || text.size() < digits; value >>= 4) {
    text.insert(text.begin(), Digits[value & 0x0F]);
  }
  return text;
}

std::string HexAddress(int32_t value, char below) {
  std::string text(1, value > 0xFFFF ? '1' : below);
  text += HexWord(static_cast<uint16_t>(value));
  return text;
}

// The value of each character as a hex digit of either case, or NoDigit for none.
static constexpr uint8_t NoDigit = 0xFF;
static constexpr auto HexDigitValues = [] {
  std::array<uint8_t, 256> values{};
  values.fill(NoDigit);
  for (int c = '0'; c <= '9'; ++c) values[c] = static_cast<uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) values[c] = values[c + 32] = static_cast<uint8_t>(c - 'A' + 10);
  return values;
}();

bool IsHexDigit(char c) {
  return HexDigitValues[static_cast<unsigned char>(c)] != NoDigit;
}

uint16_t ParseHexWord(std::string_view text) {
  unsigned value = 0;
  for (char c : text) {
    uint8_t digit = HexDigitValues[static_cast<unsigned char>(c)];
    if (digit != NoDigit) value = value * 16 + digit;
  }
  return static_cast<uint16_t>(value);
}

// Two hex digits, the common case, in one step; any other field as ParseHexWord reads it.
void ParseHexFields(std::string_view text, uint8_t* values, size_t count) {
  const auto* digits = reinterpret_cast<const unsigned char*>(text.data());
  size_t whole = std::min(count, text.size() / 2);
  size_t i = 0;
  for (; i < whole; ++i, digits += 2) {
    uint8_t high = HexDigitValues[digits[0]];
    uint8_t low = HexDigitValues[digits[1]];
    if (high == NoDigit || low == NoDigit) break;
    values[i] = static_cast<uint8_t>(high << 4 | low);
  }
  for (; i < count; ++i) {
    values[i] = static_cast<uint8_t>(ParseHexWord(text.substr(std::min(2 * i, text.size()), 2)));
  }
}

uint32_t ParseHexLong(std::string_view text) {
  uint32_t value = 0;
  for (char c : text) {
    unsigned code = static_cast<unsigned char>(c);
    if (code >= 'a' && code <= 'z') code -= 32;
    uint32_t digit = code >= '0' && code <= '9' ? code - 48 : (code - 55) & 0xFFu;
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace kavlo
