// The shared file mappings in which the stand-ins keep what outlives a process: an emulator's
// memory, call counts, the levels of lines.
#pragma once

#include <cstddef>
#include <string>

namespace kavlo::test {

// A shared mapping of the file at path, made size bytes long (filled with fill when new), or
// nullptr when the file cannot be had.
void* MapFile(const std::string& path, size_t size, int fill);

}  // namespace kavlo::test
