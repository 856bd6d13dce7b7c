// Raw binary images: all bytes, or those at even or at odd file positions, from an offset on.
#pragma once

#include "loaders/LoadResult.h"

namespace kavlo {

LoadOutcome LoadBinaryImage(const LoadRequest& request);

}  // namespace kavlo
