#include "platform/terminal/Keyboard.h"

namespace kavlo {

static KeyboardBackend* Keyboard = nullptr;

void SetKeyboardBackend(KeyboardBackend* backend) {
  Keyboard = backend;
}
KeyboardBackend* CurrentKeyboardBackend() {
  return Keyboard;
}

}  // namespace kavlo
