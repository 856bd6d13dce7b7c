// printf formatting into a string as long as the text it makes, so that no caller counts a
// buffer's size by hand.
#pragma once

#include <string>

namespace kavlo {

std::string Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kavlo
