// The file formats, one row each: the FileType letter, its loader, its writer for a saved
// range, and the texts the Options menu and the Load dialog show for it.
#pragma once

#include "loaders/ImageWriters.h"
#include "loaders/LoadResult.h"

namespace kavlo {

using Loader = LoadOutcome (*)(const LoadRequest& request);

struct FileFormat {
  char letter;  // FileType, and the command line's option letter
  const char* name;
  Loader load;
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
