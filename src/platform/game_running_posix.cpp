#include <fstream>
#include <string>
#include <system_error>

#include "platform/game_running.h"
#include "platform/text_case.h"

namespace tw {

namespace {

std::string_view lastComponent(std::string_view s) {
  size_t cut = s.find_last_of("/\\");
  return cut == std::string_view::npos ? s : s.substr(cut + 1);
}

// Files under /proc report a size of zero, so they are read as streams until their end.
std::string readSmall(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  char buffer[512];
  while (in && text.size() < size_t{64} * 1024) {
    in.read(buffer, sizeof buffer);
    text.append(buffer, static_cast<size_t>(in.gcount()));
  }
  return text;
}

}  // namespace

bool isGameProcessRunning(std::string_view gameExeName, const std::filesystem::path& procRoot) {
  std::error_code ec;
  std::filesystem::directory_iterator it(procRoot, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string pid = it->path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // /proc/<pid>/comm holds at most 15 characters; both game names fit.
    std::string comm = readSmall(it->path() / "comm");
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0')) comm.pop_back();
    if (equalsIgnoringCase(comm, gameExeName)) return true;
    std::string cmdline = readSmall(it->path() / "cmdline");
    std::string_view first(cmdline.c_str());  // up to the first NUL
    if (equalsIgnoringCase(lastComponent(first), gameExeName)) return true;
  }
  return false;
}

bool isGameRunning(std::string_view gameExeName, std::string_view /*gameWindowTitle*/) {
  return isGameProcessRunning(gameExeName, "/proc");
}

}  // namespace tw
