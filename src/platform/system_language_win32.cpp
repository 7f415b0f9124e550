/*
 * Asks Windows for the user's preferred display languages and passes each name through
 * languageTagOfLocale, keeping the system's order. If that yields no tag, the default display
 * language is tried instead.
 */
#include <windows.h>

#include "platform/system_language.h"
#include "platform/win32_text.h"

namespace tw {

std::vector<std::string> systemLanguageTags() {
  std::vector<std::string> tags;
  ULONG count = 0;
  ULONG size = 0;
  // Without a buffer the call only reports the size needed, in characters, closing NULs included.
  if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) && size > 0) {
    std::wstring names(size, L'\0');
    if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size)) {
      // Names separated by NUL, the list ended by an empty one.
      for (size_t at = 0; at < names.size() && names[at] != L'\0';) {
        // "de-DE", NUL, "en-US", NUL, NUL gives "de-de" and "en-us".
        const size_t end = names.find(L'\0', at);
        std::string tag = languageTagOfLocale(win32::utf8FromWide(names.substr(at, end - at)));
        // Names with digits, such as "es-419", give an empty tag and are skipped.
        if (!tag.empty()) tags.push_back(std::move(tag));
        if (end == std::wstring::npos) break;
        at = end + 1;
      }
    }
  }
  if (tags.empty()) {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name,
                         LOCALE_NAME_MAX_LENGTH, 0) > 0) {
      std::string tag = languageTagOfLocale(win32::utf8FromWide(name));
      if (!tag.empty()) tags.push_back(std::move(tag));
    }
  }
  return tags;
}

}  // namespace tw
