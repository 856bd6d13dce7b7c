#include "platform/base/Formatted.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace kavlo {

std::string Formatted(const char* format, ...) {
  va_list measure;
  va_start(measure, format);
  va_list write;
  va_copy(write, measure);
  int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  // The string's own terminator takes the one vsnprintf adds.
  std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, write);
  va_end(write);
  return text;
}

}  // namespace kavlo
