// A whole text-record load of the fuzzer's bytes: written to a memory file and loaded through
// the real driver and handler, on an emulator with nothing attached.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "link/PortSet.h"
#include "loaders/LoadResult.h"
#include "platform/dos/Console.h"
#include "platform/ports/Ports.h"

namespace kavlo {

inline void FuzzTextLoad(const uint8_t* data, size_t size,
                         LoadOutcome (*loader)(const LoadRequest&)) {
  static bool ready = false;
  if (!ready) {
    std::string error;
    SetupPorts("absent", {}, error);
    ChoosePort(0x378);
    SetupConsole(ConsoleFace::FullScreen);
    ready = true;
  }
  int fd = memfd_create("records", 0);
  if (fd < 0) return;
  size_t skip = size > 0 ? 1 : 0;
  if (write(fd, data + skip, size - skip) != static_cast<ssize_t>(size - skip)) {
    close(fd);
    return;
  }
  // The first byte chooses the verify setting, whether checksums count, the load method and a
  // base.
  LoadRequest request;
  request.fileName = "/proc/self/fd/" + std::to_string(fd);
  request.offset = static_cast<int32_t>(size * 977);
  request.target.verify = size > 0 && (data[0] & 1);
  request.checksums = size == 0 || (data[0] & 2) == 0;
  uint8_t choice = size > 0 ? data[0] : 0;
  request.method = (choice & 4) == 0 ? AllBytes : (choice & 8) != 0 ? OddBytes : EvenBytes;
  request.base = (choice & 16) != 0 ? 0x100 : 0;
  loader(request);
  close(fd);
}

}  // namespace kavlo
