#include "loaders/HexText.h"

namespace kavlo {

static constexpr char Digits[] = "0123456789ABCDEF";

std::string HexByte(uint8_t value) { return {Digits[value >> 4], Digits[value & 0x0F]}; }

std::string HexWord(uint16_t value) {
  return HexByte(static_cast<uint8_t>(value >> 8)) + HexByte(static_cast<uint8_t>(value));
}

std::string HexAddress(int32_t value) {
  std::string text(1, value > 0xFFFF ? '1' : ' ');
  text += HexWord(static_cast<uint16_t>(value));
  return text;
}

uint16_t ParseHexWord(std::string_view text) {
  uint16_t value = 0;
  for (char c : text) {
    unsigned code = static_cast<unsigned char>(c);
    if (code >= '0' && code <= '9') {
      value = static_cast<uint16_t>(value * 16 + (code - 48));
    } else {
      if (code >= 'a' && code <= 'z') code -= 32;
      if (code >= 'A' && code <= 'F') value = static_cast<uint16_t>(value * 16 + (code - 55));
    }
  }
  return value;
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

void UpperCaseText(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
}

}  // namespace kavlo
