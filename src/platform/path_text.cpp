#include "platform/path_text.h"

#ifdef _WIN32
#include "platform/win32_text.h"
#endif

namespace tw {

// Neither direction may throw: text from outside (a package's names) need not be valid UTF-8, and
// a name on the disk need not be valid UTF-16. Windows turns what cannot be converted into U+FFFD,
// as its own calls do; POSIX paths are bytes and are copied as they are.
std::filesystem::path pathFromUtf8(std::string_view text) {
#ifdef _WIN32
  return std::filesystem::path(win32::wideFromUtf8(text));
#else
  return std::filesystem::path(std::string(text));
#endif
}

std::string utf8FromPath(const std::filesystem::path& path) {
#ifdef _WIN32
  return win32::utf8FromWide(path.native());
#else
  return path.native();
#endif
}

}  // namespace tw
