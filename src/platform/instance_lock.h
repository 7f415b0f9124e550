#pragma once
// Locks held through an open file: the single-instance lock of one edition (held for the
// program's lifetime) and the operation lock on the app folder, taken by install, add and
// uninstall so that two programs never rewrite the library and the backup at once (the game's own
// lock is game_folder_lock.h). The system drops a lock when its holder ends, even when it
// crashes.
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/error.h"
#include "platform/file_io.h"

namespace tw {

struct FileLockAttempt;

class FileLock {
 public:
  // Takes an exclusive lock on path (created when missing), without waiting. nullopt when
  // another process holds it or the file cannot be opened.
  static std::optional<FileLock> tryAcquire(const std::filesystem::path& path);
  // The same, telling a lock held by another from a file that could not be opened or created.
  static FileLockAttempt attempt(const std::filesystem::path& path);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  const std::filesystem::path& path() const { return path_; }

 private:
  FileLock(fs::NativeFile fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
#ifdef _WIN32
  fs::NativeFile fd_ = nullptr;
#else
  fs::NativeFile fd_ = -1;
#endif
  std::filesystem::path path_;
};

struct FileLockAttempt {
  std::optional<FileLock> lock;
  std::optional<Error> openError;  // the file could not be opened or created (a read-only folder)
};

// The single-instance lock file of an edition: $XDG_RUNTIME_DIR/turfwright-<edition>.lock, or
// /tmp/turfwright-<uid>-<edition>.lock; on Windows turfwright-<edition>.lock in the user's
// temporary folder (which is per user there).
std::filesystem::path instanceLockPath(std::string_view editionName);
std::optional<FileLock> acquireInstanceLock(std::string_view editionName);

// The operation lock of an app folder: <appFolder>/.turfwright.lock. nullopt when another
// program is installing, adding or uninstalling with the same folder (show "ERR_RUNNING").
std::optional<FileLock> acquireOperationLock(const std::filesystem::path& appFolder);
FileLockAttempt attemptOperationLock(const std::filesystem::path& appFolder);

}  // namespace tw
