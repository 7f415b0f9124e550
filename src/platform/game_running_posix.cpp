#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/game_running.h"
#include "platform/text_case.h"

namespace tw {

namespace {

std::string_view lastComponent(std::string_view s) {
  size_t cut = s.find_last_of("/\\");
  return cut == std::string_view::npos ? s : s.substr(cut + 1);
}

// The start of a file under the /proc folder open as procFd (such files report a size of zero,
// so they are read until their end or until the buffer is full). Empty when it cannot be read:
// the process may have ended since the folder was listed.
std::string_view readStart(int procFd, const std::string& name, char* buffer, size_t size) {
  const int fd = ::openat(procFd, name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  size_t used = 0;
  while (used < size) {
    const ssize_t n = ::read(fd, buffer + used, size - used);
    if (n <= 0) break;
    used += size_t(n);
  }
  ::close(fd);
  return {buffer, used};
}

bool startsWithIgnoringCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && equalsIgnoringCase(text.substr(0, start.size()), start);
}

}  // namespace

bool isGameProcessRunning(std::string_view gameExeName, const std::filesystem::path& procRoot) {
  DIR* proc = ::opendir(procRoot.c_str());
  if (!proc) return false;
  const int procFd = ::dirfd(proc);
  bool found = false;
  char buffer[4096];
  while (!found) {
    const dirent* entry = ::readdir(proc);
    if (!entry) break;
    const std::string_view pid = entry->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string_view::npos) continue;
    // The process name holds at most 15 characters (both game names fit); under Wine it is the
    // program's own name, or the loader's ("wine-preloader") on older versions.
    std::string_view comm = readStart(procFd, std::string(pid) + "/comm", buffer, 64);
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0')) comm.remove_suffix(1);
    if (equalsIgnoringCase(comm, gameExeName)) {
      found = true;
      break;
    }
    // Only then is the program named by the first argument ("C:\...\FIFA2004.EXE"); a name cut
    // at 15 characters may be any program's, so its first argument is read too. Every other
    // process is passed over after one small read.
    if (!startsWithIgnoringCase(comm, "wine") && comm.size() < 15) continue;
    const std::string_view cmdline =
        readStart(procFd, std::string(pid) + "/cmdline", buffer, sizeof buffer);
    const std::string_view first = cmdline.substr(0, cmdline.find('\0'));
    found = equalsIgnoringCase(lastComponent(first), gameExeName);
  }
  ::closedir(proc);
  return found;
}

bool isGameRunning(std::string_view gameExeName, std::string_view /*gameWindowTitle*/) {
  return isGameProcessRunning(gameExeName, "/proc");
}

}  // namespace tw
