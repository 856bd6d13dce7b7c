// The chosen printer port's three registers, set together from one BIOS word w: w, w + 1, w + 2.
#pragma once

#include <cstdint>

namespace kavlo {

extern uint16_t DataPort;
extern uint16_t StatusPort;
extern uint16_t ControlPort;

// The port table's entry for the chosen port, found once by ChoosePort, so that a transaction
// reaches its port without looking for it. Never null: a word of no port has an empty entry.
struct PrinterPort;
extern PrinterPort* ChosenPort;

// PortSet from a base word (a port choice LPTn passes that port's BIOS word).
void ChoosePort(uint16_t word);

}  // namespace kavlo
