// A wait in milliseconds that the environment may set for a run (KAVLO_PROGRESS_AFTER,
// KAVLO_WATCH_SETTLE): decimal digits only, so that a mistyped value keeps the default.
#pragma once

#include <cstdint>
#include <optional>

namespace kavlo {

// The variable's milliseconds; none when it is not set, is empty or holds anything but digits.
std::optional<uint64_t> MillisecondSetting(const char* name);

}  // namespace kavlo
