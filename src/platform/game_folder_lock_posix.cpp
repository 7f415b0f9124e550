#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/game_folder_lock.h"

namespace tw {

GameFolderLockAttempt GameFolderLock::tryAcquire(const std::filesystem::path& gameFolder) {
  GameFolderLockAttempt attempt;
  if (gameFolder.empty()) return attempt;
  int fd;
  do {
    // Read access to the folder is all a lock needs: a user who may only read the game still
    // meets the lock of one who changes it.
    fd = ::open(gameFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return attempt;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    attempt.held = errno == EWOULDBLOCK;
    ::close(fd);
    return attempt;
  }
  GameFolderLock lock;
  lock.fd_ = fd;
  lock.folder_ = gameFolder;
  attempt.lock = std::move(lock);
  return attempt;
}

void GameFolderLock::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

GameFolderLock::GameFolderLock(GameFolderLock&& other) noexcept
    : fd_(other.fd_), folder_(std::move(other.folder_)) {
  other.fd_ = -1;
}

GameFolderLock& GameFolderLock::operator=(GameFolderLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = other.fd_;
    folder_ = std::move(other.folder_);
    other.fd_ = -1;
  }
  return *this;
}

GameFolderLock::~GameFolderLock() {
  release();
}

namespace {

std::string readSmallFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::optional<GameLockHolder> gameFolderLockHolder(const std::filesystem::path& gameFolder) {
  struct stat st {};
  if (gameFolder.empty() || ::stat(gameFolder.c_str(), &st) != 0) return std::nullopt;
  // The system lists every flock() with its holder; the holder's name is readable by anyone.
  const auto pid = flockHolderInProcLocks(readSmallFile("/proc/locks"), major(st.st_dev),
                                          minor(st.st_dev), st.st_ino);
  if (!pid) return std::nullopt;
  GameLockHolder holder;
  holder.processId = *pid;
  holder.program = readSmallFile("/proc/" + std::to_string(*pid) + "/comm");
  while (!holder.program.empty() && (holder.program.back() == '\n')) holder.program.pop_back();
  return holder;
}

}  // namespace tw
