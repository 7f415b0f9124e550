#pragma once
// Questions the core asks the system about the machine it runs on. Each is answered by the system
// unless the program state was given another answer: tests stand in a small disk, a game folder
// that cannot be written, an elevation that can be offered. They belong to one program state, so
// two states in one process (a test beside a window program) never see each other's answers.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace tw {

struct SpaceInfo {
  uint64_t capacity = 0;
  uint64_t available = 0;
};

using FreeSpaceQuery = std::function<std::optional<SpaceInfo>(const std::filesystem::path&)>;
using FolderWritableQuery = std::function<bool(const std::filesystem::path& folder)>;

struct SystemQueries {
  FreeSpaceQuery freeSpace;                  // the volume holding a folder (empty: the system's)
  FolderWritableQuery folderWritable;        // new files may be made there (empty: tried)
  std::function<bool()> canRestartElevated;  // empty: whether the system can
};

}  // namespace tw
