#include "platform/files/Folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace kavlo {

std::vector<FolderEntry> ListFolder(const std::string& path, const std::string& prefix) {
  std::vector<FolderEntry> entries;
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr) return entries;
  while (dirent* entry = readdir(folder)) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || name.compare(0, prefix.size(), prefix) != 0) continue;
    // What the entry is, or a link points at. Most file systems tell it in the entry; a link,
    // or an entry that does not tell, is looked up.
    bool isFolder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat info {};
      isFolder = fstatat(dirfd(folder), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
    }
    entries.push_back({name, isFolder});
  }
  closedir(folder);
  return entries;
}

bool PathExists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  const passwd* account = getpwuid(getuid());
  return account != nullptr && account->pw_dir != nullptr ? account->pw_dir : "";
}

std::string ExpandHomeFolder(const std::string& name) {
  if (name.compare(0, 2, "~/") != 0) return name;
  std::string home = HomeFolder();
  if (home.empty()) return name;
  if (home.back() == '/') home.pop_back();  // "/" as home: "~/x" is "/x"
  return home + name.substr(1);
}

PathParts SplitPath(const std::string& path) {
  size_t split = path.rfind('/') + 1;  // 0 without a '/'
  return {path.substr(0, split), path.substr(split)};
}

std::string FolderOfPath(const std::string& path) {
  std::string folder = SplitPath(path).folder;
  if (folder.empty()) return ".";
  if (folder.size() > 1) folder.pop_back();
  return folder;
}

std::string LinkTarget(const std::string& path) {
  char target[PATH_MAX];  // a link's target is shorter: a read that fills it is cut short
  ssize_t n = readlink(path.c_str(), target, sizeof target);
  if (n <= 0 || static_cast<size_t>(n) == sizeof target) return "";
  std::string text(target, static_cast<size_t>(n));
  return text[0] == '/' ? text : SplitPath(path).folder + text;
}

}  // namespace kavlo
