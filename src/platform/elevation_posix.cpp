#include <fcntl.h>
#include <unistd.h>

#include "platform/elevation.h"

namespace tw {

bool canRestartElevated() {
  return false;
}

bool restartElevated(const std::vector<std::string>&) {
  return false;
}

bool canCreateFilesIn(const std::filesystem::path& folder) {
  // Asked of the system rather than tried: a program killed between creating and removing a
  // probe file would leave it in the game folder. W_OK | X_OK is what creating a file in a folder
  // takes; a regular file lacks the search right. AT_EACCESS answers for the effective user.
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace tw
