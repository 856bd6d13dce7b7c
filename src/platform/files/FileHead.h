// The first bytes of a plain file, for telling what it holds before it is loaded. Standard
// input, pipes, FIFOs and devices are never read here, as what is read of them would be lost to
// the load that follows; a stream read ahead whole (ReadStreamAhead) is looked at as a file is.
#pragma once

#include <cstddef>
#include <string>

namespace kavlo {

struct FileHead {
  std::string bytes;   // at most the limit asked for
  bool whole = false;  // bytes is the entire file
};

// Up to limit bytes from the start of the named plain file or stream read ahead. Nothing when the
// name is standard input or no plain file otherwise, or when it cannot be opened (the load then
// meets the same trouble and reports it).
FileHead ReadPlainFileHead(const std::string& name, size_t limit);

}  // namespace kavlo
