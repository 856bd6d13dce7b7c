#include "TextLoadFuzz.h"
#include "loaders/IntelHex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kavlo::FuzzTextLoad(data, size, kavlo::LoadIntelHex);
  return 0;
}
