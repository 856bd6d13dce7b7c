#include "loaders/ShowLoading.h"

#include "platform/dos/Console.h"
#include "platform/terminal/Presenter.h"

namespace kavlo {

ProgressPlace ShowLoading(const std::string& text) {
  TextAttr |= 0x80;
  WriteChar(10);
  WriteChar(13);
  WriteText(text);
  PresentScreen();  // on the screen face: shown before the load, which may take long
  return ProgressPlace{WhereX() - static_cast<int>(text.size()), WhereY()};
}

}  // namespace kavlo
