#include <string>

#include "loaders/HexText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  uint16_t word = kavlo::ParseHexWord(text);
  uint32_t value = kavlo::ParseHexLong(text);
  // A text of hex digits alone reads the same either way, up to the 16 bits the word keeps.
  bool digits =
      !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
  if (digits && static_cast<uint16_t>(value) != word) __builtin_trap();
  return 0;
}
