#include <windows.h>

#include <string>

#include "platform/instance_lock.h"
#include "platform/temp_file.h"

namespace tw {

std::optional<FileLock> FileLock::tryAcquire(const std::filesystem::path& path) {
  // FILE_FLAG_OPEN_REPARSE_POINT: a link planted under the lock's name is opened itself, never
  // the file it points to.
  HANDLE h =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
    CloseHandle(h);
    return std::nullopt;
  }
  // An exclusive lock on the first byte, held through this handle; the system drops it when the
  // handle is closed or the process ends.
  OVERLAPPED at{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    CloseHandle(h);
    return std::nullopt;
  }
  return FileLock(h, path);
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = nullptr;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_) CloseHandle(static_cast<HANDLE>(fd_));
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = nullptr;
  }
  return *this;
}

FileLock::~FileLock() {
  // The lock file stays, as on other systems: see instance_lock_posix.cpp.
  if (fd_) CloseHandle(static_cast<HANDLE>(fd_));
}

std::filesystem::path instanceLockPath(std::string_view editionName) {
  return tempFolder() / ("turfwright-" + std::string(editionName) + ".lock");
}

std::optional<std::filesystem::path> gameFolderLockPath(const std::filesystem::path& gameFolder) {
  if (gameFolder.empty()) return std::nullopt;
  // The folder's identity: its volume's serial number and its file index, the same whichever
  // path (letter case, short name, junction) reached it.
  HANDLE h =
      CreateFileW(gameFolder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (!known || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
  const unsigned long long index =
      (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return tempFolder() / ("turfwright-game-" + std::to_string(info.dwVolumeSerialNumber) + "-" +
                         std::to_string(index) + ".lock");
}

}  // namespace tw
