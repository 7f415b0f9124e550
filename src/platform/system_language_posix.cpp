#include <cstdlib>

#include "platform/system_language.h"

namespace tw {

std::vector<std::string> systemLanguageTags() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    // The first one set decides, even when it names no language ("C"): it hides the others.
    std::string tag = languageTagOfLocale(value);
    if (tag.empty()) return {};
    return {std::move(tag)};
  }
  return {};
}

}  // namespace tw
