#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/instance_lock.h"

namespace tw {

FileLockAttempt FileLock::attempt(const std::filesystem::path& path) {
  FileLockAttempt attempt;
  int fd;
  do {
    // O_NOFOLLOW: in a shared folder such as /tmp, a planted link must not make us create or
    // lock some other file.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    attempt.openError = Error{"open", path, errno};
    return attempt;
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    return attempt;
  }
  attempt.lock = FileLock(fd, path);
  return attempt;
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

FileLock::~FileLock() {
  // The lock file stays: removing it while another process waits to open it would let two
  // processes lock two different files under one name.
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// A lock file of ours in the runtime folder: $XDG_RUNTIME_DIR/turfwright-<name>.lock, or
// /tmp/turfwright-<uid>-<name>.lock.
std::filesystem::path runtimeLockPath(const std::string& name) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
    return std::filesystem::path(runtime) / ("turfwright-" + name + ".lock");
  return std::filesystem::path("/tmp") /
         ("turfwright-" + std::to_string(::getuid()) + "-" + name + ".lock");
}

}  // namespace

std::filesystem::path instanceLockPath(std::string_view editionName) {
  return runtimeLockPath(std::string(editionName));
}

}  // namespace tw
