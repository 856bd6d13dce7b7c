// The chosen printer port's three registers, set together from one BIOS word w: w, w + 1, w + 2.
#pragma once

#include <cstdint>

namespace kavlo {

extern uint16_t DataPort;
extern uint16_t StatusPort;
extern uint16_t ControlPort;

// PortSet from a base word (a port choice LPTn passes that port's BIOS word).
void ChoosePort(uint16_t word);

}  // namespace kavlo
