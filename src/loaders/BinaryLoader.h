// Raw binary images: all bytes, or those at even or at odd file positions, from an offset on.
#pragma once

#include "loaders/LoadResult.h"

namespace kavlo {

LoadOutcome LoadBinaryImage(const LoadRequest& request);
// How many bytes of a file of that size the load method takes.
uint64_t SelectedCount(LoadMethodCode method, uint64_t size);

}  // namespace kavlo
