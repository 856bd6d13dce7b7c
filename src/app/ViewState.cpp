#include "app/ViewState.h"

namespace kavlo {

EmulatorAddress CurrentAddress = 0;
bool RefreshView = false;

void TakeLoadIntoView(const LoadOutcome& outcome) {
  if (outcome.firstAddress) CurrentAddress = *outcome.firstAddress;
  if (outcome.refresh) RefreshView = true;
}

}  // namespace kavlo
