#include "platform/base/MillisecondSetting.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace kavlo {

std::optional<uint64_t> MillisecondSetting(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr) return std::nullopt;
  const char* end = text + std::strlen(text);
  uint64_t ms = 0;
  auto [stop, error] = std::from_chars(text, end, ms);
  if (error != std::errc() || stop != end) return std::nullopt;
  return ms;
}

}  // namespace kavlo
