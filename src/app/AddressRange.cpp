#include "app/AddressRange.h"

#include <string>

#include "app/DialogBox.h"
#include "app/MemoryView.h"
#include "loaders/HexText.h"
#include "platform/dos/Console.h"
#include "screen/KeyInput.h"

namespace kavlo {

// Reads one address of at most 5 characters at (x, y), behind its label; false on Esc.
static bool AskAddress(int x, int y, const char* label, EmulatorAddress& address) {
  GoToXY(x, y);
  if (label != nullptr) WriteText(label);
  std::string text;
  LineEdit(text, 5);
  if (text == EscText()) return false;
  address = static_cast<EmulatorAddress>(ParseHexLong(text));
  return true;
}

RangeAnswer AskAddressRange(const RangeForm& form, EmulatorAddress& start, EmulatorAddress& end) {
  if (!AskAddress(form.startX, form.startY, form.startLabel, start)) return RangeAnswer::Closed;
  if (!AskAddress(form.endX, form.endY, form.endLabel, end)) return RangeAnswer::Closed;
  if (end > TopAddress) {
    end = TopAddress;
    WriteChar(7);
  }
  if (start <= end) return RangeAnswer::Given;
  GoToXY(form.errorX, form.errorY);
  WriteText("Range error press any key...\a\a\a");
  return WaitForKeyPress() == 27 ? RangeAnswer::Closed : RangeAnswer::Refused;
}

}  // namespace kavlo
