#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/elevation.h"

namespace tw {

bool canRestartElevated() {
  return false;
}

bool restartElevated(const std::vector<std::string>&) {
  return false;
}

bool canCreateFilesIn(const std::filesystem::path& folder) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path probe = folder / (".tw-write-probe-" + std::to_string(::getpid()) +
                                                "-" + std::to_string(counter.fetch_add(1)));
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

}  // namespace tw
