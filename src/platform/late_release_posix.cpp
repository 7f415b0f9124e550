#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/fault_seam.h"
#include "platform/late_release.h"

namespace tw::fs {

struct LateRelease::Holder {
  int fd = -1;
  std::thread closer;

  ~Holder() {
    if (closer.joinable())
      closer.join();
    else if (fd >= 0)
      ::close(fd);
  }
};

LateRelease::LateRelease() = default;

LateRelease::LateRelease(const std::filesystem::path& path) {
  // Under the crash simulation every file the operation opens goes through its seam; this one
  // is not the operation's, so it is not held there.
  if (seam::active()) return;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  holder_ = std::make_unique<Holder>();
  holder_->fd = fd;
}

LateRelease::LateRelease(LateRelease&& other) noexcept = default;
LateRelease& LateRelease::operator=(LateRelease&& other) noexcept = default;
LateRelease::~LateRelease() = default;

void LateRelease::start() {
  if (!holder_ || holder_->closer.joinable() || holder_->fd < 0) return;
  const int fd = holder_->fd;
  holder_->fd = -1;
  try {
    holder_->closer = std::thread([fd] { ::close(fd); });
  } catch (const std::system_error&) {
    ::close(fd);  // no thread to be had: let it go here
  }
}

}  // namespace tw::fs
