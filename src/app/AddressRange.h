// The address-range part of the Fill and Save forms: a start and an end address, the end
// lowered to the top of the emulator with a bell, a start above the end refused.
#pragma once

#include "link/EmulatorLink.h"

namespace kavlo {

// Window positions of the two fields and of the range error; a label, when given, is written
// at the field's place first and the field follows it.
struct RangeForm {
  int startX, startY;
  const char* startLabel;
  int endX, endY;
  const char* endLabel;
  int errorX, errorY;
};

enum class RangeAnswer { Given, Refused, Closed };  // Refused: the form is to be asked again

RangeAnswer AskAddressRange(const RangeForm& form, EmulatorAddress& start, EmulatorAddress& end);

}  // namespace kavlo
