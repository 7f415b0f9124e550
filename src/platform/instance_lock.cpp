#include "platform/instance_lock.h"

// What every system shares: which file each lock is; taking it is the system's part.
namespace tw {

std::optional<FileLock> acquireInstanceLock(std::string_view editionName) {
  return FileLock::tryAcquire(instanceLockPath(editionName));
}

std::optional<FileLock> FileLock::tryAcquire(const std::filesystem::path& path) {
  return std::move(attempt(path).lock);
}

FileLockAttempt attemptOperationLock(const std::filesystem::path& appFolder) {
  return FileLock::attempt(appFolder / ".turfwright.lock");
}

std::optional<FileLock> acquireOperationLock(const std::filesystem::path& appFolder) {
  return std::move(attemptOperationLock(appFolder).lock);
}

}  // namespace tw
