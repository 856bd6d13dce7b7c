// The Save dialog: an address range into a raw file, asking before it overwrites, retrying a
// write-protected or not-ready medium, reporting a full disk.
#pragma once

namespace kavlo {

void SaveToFileDialog();

}  // namespace kavlo
