#include "platform/terminal/Presenter.h"

namespace kavlo {

static ScreenPresenter* Presenter = nullptr;

void SetScreenPresenter(ScreenPresenter* presenter) {
  Presenter = presenter;
}
ScreenPresenter* CurrentScreenPresenter() {
  return Presenter;
}

void PresentScreen() {
  if (Presenter != nullptr) Presenter->Present(Screen);
}

}  // namespace kavlo
