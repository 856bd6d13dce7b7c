// The shared settings of one run: set at start-up, changed by the command line and the Options
// menu, read by the faces when they ask for a load. Nothing is stored between runs.
#pragma once

#include <cstdint>
#include <string>

#include "loaders/LoadResult.h"

namespace kavlo {

// FileType's letters, which the command line's options take too.
constexpr char BinaryFileType = 'B', IntelHexFileType = 'H', SRecordFileType = 'S';

extern LoadMethodCode LoadMethod;
extern char FileType;
extern bool VerifyWrites;
extern bool IgnoreChecksums;  // HEX and S-record records load whatever their checksums

// A load of the file at the offset into the emulator, as the settings ask for it.
LoadRequest RequestFromSettings(const std::string& fileName, int32_t offset);

}  // namespace kavlo
