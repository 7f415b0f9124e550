#include "platform/system_language.h"

namespace tw {

std::string languageTagOfLocale(std::string_view locale) {
  // language[_territory][.codeset][@modifier]; Windows names use "-" for "_".
  const size_t end = locale.find_first_of(".@");
  const std::string_view name = locale.substr(0, end);
  std::string tag;
  for (char c : name) {
    if (c == '_' || c == '-') {
      tag += '-';
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      tag += static_cast<char>(c | 0x20);
    } else {
      return {};
    }
  }
  // A language is two or three letters; "c" and "posix" are the portable locale.
  const size_t language = tag.find('-');
  const size_t length = language == std::string::npos ? tag.size() : language;
  if (length < 2 || length > 3) return {};
  return tag;
}

}  // namespace tw
