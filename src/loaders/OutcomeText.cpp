#include "loaders/OutcomeText.h"

#include <cstdio>

#include "loaders/HexText.h"
#include "platform/base/ByteCount.h"

namespace kavlo {

std::string MismatchText(const VerifyMismatchAt& mismatch) {
  // The address as the emulator keeps it: the link sends its low 17 bits.
  return "verify failed at " + HexAddress(mismatch.address & TopAddress, '0') + ": wrote " +
         HexByte(mismatch.wrote) + ", read back " + HexByte(mismatch.readBack);
}

std::string WrapText(const LoadOutcome& outcome) {
  if (outcome.wrapped == 0) return "";
  char first[24];
  std::snprintf(first, sizeof first, "%05llX",
                static_cast<unsigned long long>(outcome.firstWrapped));
  return ByteCount(outcome.wrapped) + " ran past 1FFFF and wrapped round to 0, the first at " +
         first;
}

}  // namespace kavlo
