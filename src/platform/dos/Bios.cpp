#include "platform/dos/Bios.h"

#include "platform/ports/PortTable.h"

namespace kavlo {

uint16_t PeekBiosWord(uint16_t offset) {
  if (offset >= 8 && offset <= 0x0C && offset % 2 == 0) return PrinterPorts[(offset - 8) / 2].base;
  return 0;
}

}  // namespace kavlo
