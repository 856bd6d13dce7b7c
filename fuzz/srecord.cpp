#include "TextLoadFuzz.h"
#include "loaders/MotorolaHex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kavlo::FuzzTextLoad(data, size, kavlo::LoadMotorolaHex);
  return 0;
}
