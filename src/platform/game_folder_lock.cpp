#include "platform/game_folder_lock.h"

#include <charconv>
#include <sstream>
#include <string>

// What every system shares; taking the lock and finding its holder are the system's part.
namespace tw {

std::optional<GameFolderLock> acquireGameFolderLock(const std::filesystem::path& gameFolder) {
  return std::move(GameFolderLock::tryAcquire(gameFolder).lock);
}

GameLockHolder::Kind GameLockHolder::kind() const {
  if (program == "turfwright") return Kind::CommandLine;
  if (program.starts_with("turfwright_")) return Kind::WindowProgram;
  return Kind::Other;
}

namespace {

// A number in the given base that fills the whole text.
template <typename Number>
bool parseWhole(std::string_view text, Number& value, int base) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

std::optional<long long> flockHolderInProcLocks(std::string_view procLocks, unsigned deviceMajor,
                                                unsigned deviceMinor, unsigned long long inode) {
  // "1: FLOCK  ADVISORY  WRITE 9542 fd:01:1314 0 EOF": the number, the kind, the mode, the
  // access, the holder, the file as hexadecimal major:minor and decimal inode, the range.
  std::istringstream lines{std::string(procLocks)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string number, kind, mode, access, pid, file;
    if (!(words >> number >> kind)) continue;
    if (kind != "FLOCK") continue;  // a waiter ("->"), or a lock of another kind
    if (!(words >> mode >> access >> pid >> file)) continue;
    const size_t first = file.find(':');
    const size_t second = file.find(':', first == std::string::npos ? first : first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    unsigned major = 0, minor = 0;
    unsigned long long fileInode = 0;
    long long holder = 0;
    const std::string_view view(file);
    if (!parseWhole(view.substr(0, first), major, 16) ||
        !parseWhole(view.substr(first + 1, second - first - 1), minor, 16) ||
        !parseWhole(view.substr(second + 1), fileInode, 10) || !parseWhole(pid, holder, 10))
      continue;
    if (major == deviceMajor && minor == deviceMinor && fileInode == inode && holder > 0)
      return holder;
  }
  return std::nullopt;
}

}  // namespace tw
