#include "link/PortSet.h"

#include "platform/ports/PortTable.h"

namespace kavlo {

uint16_t DataPort = 0;
uint16_t StatusPort = 0;
uint16_t ControlPort = 0;
PrinterPort* ChosenPort = &PortWithBase(0);

void ChoosePort(uint16_t word) {
  DataPort = word;
  StatusPort = static_cast<uint16_t>(word + 1);
  ControlPort = static_cast<uint16_t>(word + 2);
  ChosenPort = &PortWithBase(word);
  RetryRefusedPorts();  // a port refused before is tried again once chosen again
}

}  // namespace kavlo
