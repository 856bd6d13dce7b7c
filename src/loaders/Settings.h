// The shared settings and state of one run: set at start-up, changed by the command line and the
// Options menu, read by the loaders and the interactive face. Nothing is stored between runs.
#pragma once

#include <cstdint>

#include "link/EmulatorLink.h"

namespace kavlo {

extern uint8_t LoadMethod;  // 1 odd bytes, 2 even bytes, 3 all bytes
extern char FileType;       // 'B' raw binary, 'H' Intel HEX, 'S' Motorola S-record
extern bool VerifyWrites;
extern EmulatorAddress CurrentAddress;
extern bool RefreshView;  // a load or fill changed what the memory view shows
extern bool LoadFailed;
extern bool IgnoreChecksums;  // HEX and S-record records load whatever their checksums

}  // namespace kavlo
