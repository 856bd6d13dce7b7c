#include <string_view>

#include "loaders/FileFormats.h"

// Any bytes as the start of a file, cut short or whole: a format is one of the table's text rows,
// and a NUL anywhere, which no text file holds, keeps the raw load.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view head(reinterpret_cast<const char*>(data), size);
  for (bool whole : {false, true}) {
    const kavlo::FileFormat* format = kavlo::FormatOfText(head, whole);
    if (format == nullptr) continue;
    if (format->isRecordLine == nullptr) __builtin_trap();
    if (head.find('\0') != std::string_view::npos) __builtin_trap();
  }
  return 0;
}
