#pragma once
// The languages the user's system is set to, for the first start, before any language was
// chosen in the options: on POSIX systems the locale of messages (LC_ALL, else LC_MESSAGES, else
// LANG: the first that is set and not empty decides, as the C library does), on Windows the
// user's preferred UI languages.
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// A locale name as a lower-case language tag: "de_DE.UTF-8@euro" -> "de-de", "de" -> "de".
// "C", "POSIX" and names that are no language ("C.UTF-8", "") give "".
std::string languageTagOfLocale(std::string_view locale);

// The user's languages as tags, most wanted first; empty when the system names none.
std::vector<std::string> systemLanguageTags();

}  // namespace tw
