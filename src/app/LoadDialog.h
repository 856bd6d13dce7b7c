// The Load dialog: a file name and an address, the loader of the file type, the outcome, and
// the next file, until an empty name or Esc.
#pragma once

namespace kavlo {

void LoadFileDialog();

}  // namespace kavlo
