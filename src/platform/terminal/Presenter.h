// What shows the text screen to the user. The console asks it to bring the user's view up to
// date before every key read; the backend can be swapped (tests use none).
#pragma once

#include "platform/terminal/Video.h"

namespace kavlo {

struct ScreenPresenter {
  virtual ~ScreenPresenter() = default;
  virtual void Present(const TextScreen& screen) = 0;
  virtual void Bell() = 0;
};

void SetScreenPresenter(ScreenPresenter* presenter);
ScreenPresenter* CurrentScreenPresenter();
// Brings the view up to date now (the console also does so before each key read).
void PresentScreen();

}  // namespace kavlo
