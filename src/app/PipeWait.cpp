#include "app/PipeWait.h"

#include "platform/files/Files.h"
#include "platform/terminal/Keyboard.h"
#include "platform/terminal/Presenter.h"

namespace kavlo {

namespace {

bool WaitForPipeOrEsc(int fd) {
  KeyboardBackend* keyboard = CurrentKeyboardBackend();
  PresentScreen();  // " Loading..." is seen while the wait lasts
  while (true) {
    int key = keyboard->NextKeyOr(fd);
    if (key == ReadyToRead) return true;
    if (key == 27 || key == EndOfInput) return false;
    if (ScreenPresenter* presenter = CurrentScreenPresenter()) presenter->Bell();
    PresentScreen();
  }
}

}  // namespace

void StartLoadKeys() {
  SetPipeWait(WaitForPipeOrEsc);
}

void EndLoadKeys() {
  SetPipeWait(nullptr);
}

}  // namespace kavlo
