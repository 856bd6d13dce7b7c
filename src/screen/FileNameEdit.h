// The file-name field of the Load and Save dialogs: a name as long as Linux allows in a field
// of fixed width, Tab completion from the folders, and Up and Down through the names given
// before in the run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kavlo {

constexpr size_t FileNameLimit = 4095;  // bytes of a path on Linux, without its end

// Left of a name cut to its end: a control byte, which a shown name never holds (it shows them
// in caret form), so it is never taken for part of one.
constexpr char HiddenPartMark = 17;

// The names given in one field, oldest first.
struct FileNameHistory {
  std::vector<std::string> names;
};

// A name as the fields, their candidates and the messages show it: each control byte in caret
// form (^H for a backspace), every other byte as it is. The name itself is left as it is.
std::string VisibleFileName(const std::string& name);
// VisibleFileName whole when it has at most width characters, else its last width - 1 behind the
// mark.
std::string ShownFileName(const std::string& name, size_t width);

// Reads a file name at the cursor into a field of width cells, as LineEdit reads a line (Esc
// gives the one-character Esc text), and adds a name given with Enter to the history.
void FileNameEdit(std::string& text, int width, FileNameHistory& history);

}  // namespace kavlo
