// Keys as the PC keyboard gives them: a character, or an extended key with its scan code. The
// backend behind the console's key reading can be swapped (tests script the keys).
#pragma once

#include <cstdint>

namespace kavlo {

constexpr int EndOfInput = -1;
constexpr int ExtendedKey = 0x100;  // ExtendedKey | scan code

struct KeyboardBackend {
  virtual ~KeyboardBackend() = default;
  // The next key: a character 0..255, ExtendedKey | scan, or EndOfInput.
  virtual int NextKey() = 0;
};

void SetKeyboardBackend(KeyboardBackend* backend);
KeyboardBackend* CurrentKeyboardBackend();

}  // namespace kavlo
