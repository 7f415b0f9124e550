/*
 * Answers the environment questions on POSIX systems, by walking the PATH and asking access()
 * about permissions. No Wine version is ever reported here.
 */
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/wine_host.h"

namespace tw {

std::optional<std::string> runningUnderWineVersion() {
  return std::nullopt;
}

std::optional<std::filesystem::path> findOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  // A name containing a slash is already a path, not something to look up in the PATH.
  if (!path || name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  std::string_view rest(path);
  while (true) {
    const size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    // Empty entries, which a shell would take as the current folder, are skipped.
    if (!folder.empty()) {
      const std::filesystem::path candidate = std::filesystem::path(folder) / name;
      std::error_code ec;
      // Folders usually carry the execute bit too, so the file type is tested as well as the
      // permission.
      if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    // Without a further colon, substr has taken all the remaining text, so the last folder has
    // been tried before the search gives up.
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

bool folderWritable(const std::filesystem::path& folder) {
  // Creating an entry in a folder takes search permission as well as write permission.
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace tw
