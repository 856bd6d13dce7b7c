// The details of a load's outcome that the Parts' texts leave out, as one line each for stderr:
// where a byte read back differently, and the bytes that ran past the top of memory.
#pragma once

#include <string>

#include "loaders/LoadResult.h"

namespace kavlo {

// "verify failed at 01009: wrote 41, read back 1B"
std::string MismatchText(const VerifyMismatchAt& mismatch);
// "16 bytes ran past 1FFFF and wrapped round to 0, the first at 20000"; empty when none did.
std::string WrapText(const LoadOutcome& outcome);

}  // namespace kavlo
