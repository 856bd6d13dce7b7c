#include "loaders/OutcomeText.h"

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
  return ByteCount(outcome.wrapped) + " ran past 1FFFF and wrapped round to 0, the first at " +
         HexNumber(outcome.firstWrapped, 5);
}

}  // namespace kavlo
