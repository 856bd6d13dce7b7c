// Motorola S-record files: S1 (16-bit), S2 (24-bit) and S3 (32-bit addresses) data records plus
// the caller's offset; header, count and start records are passed over.
#pragma once

#include <string_view>

#include "loaders/LoadResult.h"
#include "loaders/TextRecords.h"

namespace kavlo {

LoadOutcome LoadMotorolaHex(const LoadRequest& request);
void HandleSRecord(std::string_view line, TextLoad& load);

}  // namespace kavlo
