// The file formats, one row each: the FileType letter, its loader, its writer for a saved
// range, and the texts the Options menu and the Load dialog show for it.
#pragma once

#include <cstdint>
#include <string>

#include "loaders/ImageWriters.h"
#include "loaders/LoadResult.h"

namespace kavlo {

using Loader = void (*)(const std::string& fileName, int32_t offset, LoadResult& result);

struct FileFormat {
  char letter;  // FileType, and the command line's option letter
  const char* name;
  Loader load;
  // The text-record loaders write their own outcome and report a failed record in LoadFailed;
  // the binary loader reports a failed byte in its result.
  bool textRecords;
  ImageWriter write;
  const char* caption;  // the file-type entry of the Options menu
  const char* prompt;   // the address prompt of the Load dialog
};

extern const FileFormat FileFormats[3];

// The row of a letter, or nullptr.
const FileFormat* FindFileFormat(char letter);
// The row of FileType; binary when FileType names none.
const FileFormat& CurrentFileFormat();

}  // namespace kavlo
