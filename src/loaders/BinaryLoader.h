// Raw binary images: all bytes, or those at even or at odd file positions, from an offset on.
#pragma once

#include <string>

#include "loaders/LoadResult.h"

namespace kavlo {

void LoadBinaryImage(const std::string& fileName, int32_t offset, LoadResult& result);

}  // namespace kavlo
