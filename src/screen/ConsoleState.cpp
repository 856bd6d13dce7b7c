#include "screen/ConsoleState.h"

namespace kavlo {

ConsoleState KeepConsoleState() {
  return {CurrentWindow(), WhereX(), WhereY(), TextAttr};
}

void RestoreConsoleState(const ConsoleState& state) {
  SetWindow(state.window);
  GoToXY(state.x, state.y);
  TextAttr = state.attribute;
}

}  // namespace kavlo
