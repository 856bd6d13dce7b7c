// Completion of a file name from the folder it names so far, as a shell completes it.
#pragma once

#include <string>
#include <vector>

#include "platform/files/Folders.h"

namespace kavlo {

struct FileNameCompletion {
  std::vector<FolderEntry> candidates;  // sorted by name
  std::string completed;  // the name, extended as far as all candidates agree; "" without any
};

// The entries of the named folder (or the current one) that begin with the name's last part;
// names starting with "." only when that part does. A single folder completes with a "/".
FileNameCompletion CompleteFileName(const std::string& name);

}  // namespace kavlo
