#include "app/ViewState.h"

namespace kavlo {

// The main screen's first page sets CurrentAddress before anything reads it, and the File menu
// clears RefreshView before its commands run.
EmulatorAddress CurrentAddress;
bool RefreshView;

void TakeLoadIntoView(const LoadOutcome& outcome) {
  if (outcome.firstAddress) CurrentAddress = *outcome.firstAddress;
  if (outcome.refresh) RefreshView = true;
}

}  // namespace kavlo
