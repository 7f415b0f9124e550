#include "platform/path_text.h"

namespace tw {

std::filesystem::path pathFromUtf8(std::string_view text) {
  // char8_t text is UTF-8 by definition, so the library decodes it on every system.
  std::u8string utf8(text.size(), u8'\0');
  for (size_t i = 0; i < text.size(); ++i) utf8[i] = static_cast<char8_t>(text[i]);
  return std::filesystem::path(utf8);
}

std::string utf8FromPath(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

}  // namespace tw
