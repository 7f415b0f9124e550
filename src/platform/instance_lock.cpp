#include "platform/instance_lock.h"

// What every system shares: which file each lock is; taking it is the system's part.
namespace tw {

std::optional<FileLock> acquireGameFolderLock(const std::filesystem::path& gameFolder) {
  auto path = gameFolderLockPath(gameFolder);
  if (!path) return std::nullopt;
  return FileLock::tryAcquire(*path);
}

std::optional<FileLock> acquireInstanceLock(std::string_view editionName) {
  return FileLock::tryAcquire(instanceLockPath(editionName));
}

std::optional<FileLock> acquireOperationLock(const std::filesystem::path& appFolder) {
  return FileLock::tryAcquire(appFolder / ".turfwright.lock");
}

}  // namespace tw
