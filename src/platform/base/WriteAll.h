// Writing to the terminal or a pipe from anywhere, a signal handler included.
#pragma once

#include <cstddef>

namespace kavlo {

// Writes all the bytes, resuming after a signal and a partial write; gives up on any other
// error (there is nowhere left to report it). Safe in a signal handler.
void WriteAll(int fd, const char* bytes, size_t length);

}  // namespace kavlo
