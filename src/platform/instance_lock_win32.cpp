#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/instance_lock.h"
#include "platform/temp_file.h"

namespace tw {

namespace {

// Why the lock file could not be opened, as an errno value (Error carries those everywhere).
int lockFileErrno(DWORD err) {
  switch (err) {
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    default:
      return EIO;
  }
}

}  // namespace

FileLockAttempt FileLock::attempt(const std::filesystem::path& path) {
  FileLockAttempt attempt;
  // FILE_FLAG_OPEN_REPARSE_POINT: a link planted under the lock's name is opened itself, never
  // the file it points to.
  HANDLE h =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    attempt.openError = Error{"open", path, lockFileErrno(GetLastError())};
    return attempt;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
    CloseHandle(h);
    attempt.openError = Error{"open", path, EISDIR};
    return attempt;
  }
  // An exclusive lock on the first byte, held through this handle; the system drops it when the
  // handle is closed or the process ends.
  OVERLAPPED at{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    CloseHandle(h);
    return attempt;
  }
  attempt.lock = FileLock(h, path);
  return attempt;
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

}  // namespace tw
