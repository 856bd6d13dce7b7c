// Whether the bytes of a load fit the emulator's 128 KiB: none of them, after the wrap past
// 1FFFF, lands on an address another of them lands on from below it or above it (a later record
// over an earlier one at the same address is no such thing). Known before the first byte is
// written: a raw image by its size, records by a pass over their text that writes nothing, which
// the load then runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "loaders/FileFormats.h"

namespace kavlo {

// The most a stream given to load may hold: a 128 KiB image as records of one byte each, and
// more.
constexpr size_t StreamLimit = 16 * 1024 * 1024;

struct LoadFit {
  uint64_t overlapping = 0;  // bytes that the wrap lays over others of the load
  uint32_t first = 0;        // the first of them, as the emulator keeps it
  uint32_t line = 0;         // its record's line; 0 for a raw image
  uint64_t position = 0;     // for a raw image, its file position
};

// The fit of the load of request in format; a file that cannot be opened fits (its load reports
// it), and records are taken as far as their load would go. plan, when given, receives the pass
// over the records for the load to run (LoadRequest::plan); a raw image leaves it as it is.
LoadFit CheckLoadFit(const FileFormat& format, const LoadRequest& request,
                     RecordPlan* plan = nullptr);

// The fit of a plan's bytes; a plan in parts is read on to its end for it, and then serves no
// load.
LoadFit FitOfPlan(RecordPlan& plan);

// The fit a load into an image found, for a load with that method.
LoadFit FitOf(const LoadOutcome& outcome, LoadMethodCode method);

// "app.hex does not fit: past 1FFFF, 4096 bytes wrap round onto addresses it writes already, the
// first at 00000 (line 2049); nothing was written"
std::string FitText(const std::string& fileName, const LoadFit& fit);

}  // namespace kavlo
