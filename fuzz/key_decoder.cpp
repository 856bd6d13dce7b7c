#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/terminal/KeyDecoder.h"

// Decodes the bytes key by key, as the terminal keyboard does once no more bytes come: every
// call must take at least one byte and never more than it was given.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t consumed = 0;
  kavlo::DecodeKey(data, size, true, consumed);
  if (consumed > size) std::abort();
  size_t at = 0;
  while (at < size) {
    int key = kavlo::DecodeKey(data + at, size - at, false, consumed);
    if (key == kavlo::NeedMoreBytes || consumed == 0 || consumed > size - at) std::abort();
    at += consumed;
  }
  return 0;
}
