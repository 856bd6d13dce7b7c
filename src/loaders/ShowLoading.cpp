#include "loaders/ShowLoading.h"

#include "platform/Console.h"
#include "platform/Presenter.h"

namespace kavlo {

ProgressPlace ShowLoading() {
  TextAttr |= 0x80;
  WriteChar(10);
  WriteChar(13);
  WriteText(" Loading...");
  PresentScreen();  // on the screen face: shown before the load, which may take long
  return ProgressPlace{WhereX() - 11, WhereY()};
}

}  // namespace kavlo
