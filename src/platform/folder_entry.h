#pragma once
// Looking one name up in a folder the way the system spells it, and where a path really leads.
// Game-relative names are matched against what is on the disk: on Windows the system itself
// matches without regard to case, so the disk's spelling has to be asked for; on POSIX an exact
// name is the disk's spelling. A link (a symbolic link; on Windows also a junction or mount point)
// beneath the game folder could lead anywhere, so callers need to know one when they meet it and
// where it ends.
#include <filesystem>
#include <optional>
#include <string>

namespace tw::fs {

struct FolderEntry {
  std::string name;   // as the disk spells it (UTF-8)
  bool link = false;  // redirects to another place: a symbolic link, junction or mount point
};

// The entry of folder that the system finds under name (on Windows found without regard to case,
// with the disk's spelling given back), or nullopt when the system finds none. A name holding a
// wildcard or separator finds nothing.
std::optional<FolderEntry> lookUpEntry(const std::filesystem::path& folder, const std::string& name);

// The absolute path that path leads to with every link in it followed, or nullopt when it leads
// nowhere (a dangling or looping link, a missing part).
std::optional<std::filesystem::path> finalPath(const std::filesystem::path& path);

}  // namespace tw::fs
