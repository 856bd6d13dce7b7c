// Folders as the file-name fields need them: the user's home folder and the entries of a folder
// that begin with a given text.
#pragma once

#include <string>
#include <vector>

namespace kavlo {

struct FolderEntry {
  std::string name;
  bool folder;  // a folder, or a link to one
};

// The entries of the folder at path whose names begin with prefix, "." and ".." left out, in no
// particular order; none when the folder cannot be read.
std::vector<FolderEntry> ListFolder(const std::string& path, const std::string& prefix);

// Whether anything has that name: a file, a folder, a link (even one to nothing).
bool PathExists(const std::string& path);

// HOME, or the home folder of the user's account when HOME is unset or empty; "" when neither.
std::string HomeFolder();

// name with a leading "~/" standing for the home folder; any other name as it is.
std::string ExpandHomeFolder(const std::string& name);

// A path split after its last '/': the folder as written, with that '/' ("" when there is
// none), and the name after it. "roms/a.bin" gives "roms/" and "a.bin".
struct PathParts {
  std::string folder;
  std::string name;
};
PathParts SplitPath(const std::string& path);

// The folder that holds a path's last name, as the system's calls take it: "." for a name
// without a '/', "/" for a name at the root, "roms" for "roms/a.bin".
std::string FolderOfPath(const std::string& path);

// Where the symbolic link at path leads, a relative target read from the folder the link is in;
// "" when it cannot be read.
std::string LinkTarget(const std::string& path);

}  // namespace kavlo
