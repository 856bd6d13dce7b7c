// Intel HEX files: data records at their 16-bit address, moved by the extended segment (02) and
// extended linear (04) address records, plus the caller's offset.
#pragma once

#include <string_view>

#include "loaders/LoadResult.h"
#include "loaders/TextRecords.h"

namespace kavlo {

LoadOutcome LoadIntelHex(const LoadRequest& request);
void HandleIntelHexRecord(std::string_view line, TextLoad& load);

}  // namespace kavlo
