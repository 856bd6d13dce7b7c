#include "screen/FileNameCompletion.h"

#include <algorithm>

namespace kavlo {

FileNameCompletion CompleteFileName(const std::string& name) {
  auto [folder, prefix] = SplitPath(name);
  FileNameCompletion result;
  for (FolderEntry& entry : ListFolder(folder.empty() ? "." : ExpandHomeFolder(folder), prefix)) {
    if (entry.name[0] != '.' || prefix.starts_with('.')) result.candidates.push_back(entry);
  }
  if (result.candidates.empty()) return result;
  std::ranges::sort(result.candidates, {}, &FolderEntry::name);
  const std::string& first = result.candidates.front().name;
  const std::string& last = result.candidates.back().name;  // sorted: the two that differ most
  auto common = std::mismatch(first.begin(), first.end(), last.begin(), last.end()).first;
  result.completed = folder + std::string(first.begin(), common);
  if (result.candidates.size() == 1 && result.candidates.front().folder) result.completed += '/';
  return result;
}

}  // namespace kavlo
