/*
 * Asks lstat about one name, so a link is reported as itself even when its target is gone, and
 * leaves it to canonical to follow links to an existing end.
 */
#include <sys/stat.h>

#include <system_error>

#include "platform/folder_entry.h"

namespace tw::fs {

std::optional<FolderEntry> lookUpEntry(const std::filesystem::path& folder, const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  struct stat st {};
  if (::lstat((folder / name).c_str(), &st) != 0) return std::nullopt;
  return FolderEntry{name, S_ISLNK(st.st_mode)};
}

std::optional<std::filesystem::path> finalPath(const std::filesystem::path& path) {
  std::error_code ec;
  auto target = std::filesystem::canonical(path, ec);
  if (ec) return std::nullopt;
  return target;
}

}  // namespace tw::fs
