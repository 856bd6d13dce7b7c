// What the commands of the interactive face tell the memory view: the page it shows and whether
// a command changed what it shows.
#pragma once

#include "link/EmulatorLink.h"
#include "loaders/LoadResult.h"

namespace kavlo {

// The start of the page last shown, or where the last load or fill began.
extern EmulatorAddress CurrentAddress;
// A load or fill changed what the memory view shows; the File menu redraws it when it closes.
extern bool RefreshView;

// The view's copy of a load's outcome: where the load began, and whether it changed the view.
void TakeLoadIntoView(const LoadOutcome& outcome);

}  // namespace kavlo
