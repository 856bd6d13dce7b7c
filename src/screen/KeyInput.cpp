#include "screen/KeyInput.h"

#include "platform/dos/Console.h"
#include "platform/terminal/Keyboard.h"

namespace kavlo {

namespace {

bool Allows(std::string_view allowed, uint8_t key) {
  return allowed.find(static_cast<char>(key)) != std::string_view::npos;
}

}  // namespace

const std::string& EscText() {
  static const std::string text(1, '\x1b');
  return text;
}

uint16_t ReadKeyCode(uint8_t& key) {
  uint16_t scan = 0;
  key = ReadKey();
  if (key == 0) scan = ReadKey();
  return scan;
}

uint8_t UpperCaseKey(uint8_t c) {
  return c >= 'a' && c <= 'z' ? c - 32 : c;
}

void ChooseKey(uint8_t& answer, std::string_view allowed, int x, int y) {
  while (true) {
    int value = ReadKeyValue();
    if (IsExtendedKey(value)) {  // refused whatever its scan code
      WriteChar(7);
      continue;
    }
    uint8_t key = UpperCaseKey(static_cast<uint8_t>(value));
    if (key == 27 && Allows(allowed, 27)) {
      answer = 27;
      return;
    }
    if (key == 13) continue;
    GoToXY(x, y);
    WriteChar(key);
    GoToXY(x, y);
    if (Allows(allowed, key)) {
      answer = key;
      return;
    }
    WriteChar(7);
  }
}

void LineEdit(std::string& text, int maxLength) {
  text.clear();
  while (true) {
    int value = ReadKeyValue();
    if (IsExtendedKey(value)) {  // refused whatever its scan code
      WriteChar(7);
      continue;
    }
    auto c = static_cast<uint8_t>(value);
    if (c == 27) {
      text = EscText();
      return;
    }
    if (c == 8) {
      if (text.empty()) {
        WriteChar(7);
      } else {
        WriteText("\b \b");
        text.pop_back();
      }
    } else if (c >= 32 && c <= 127 && static_cast<int>(text.size()) + 1 <= maxLength) {
      WriteChar(c);
      text += static_cast<char>(c);
    } else if (c != 13) {
      WriteChar(7);
    }
    if (c == 13) return;
  }
}

}  // namespace kavlo
