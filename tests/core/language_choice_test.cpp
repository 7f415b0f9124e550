// The language file of a first start, from the system's locale names.
#include "core/language_choice.h"

#include <gtest/gtest.h>

#include <iostream>

#include "platform/system_language.h"

namespace tw {
namespace {

TEST(LanguageChoice, LocaleNamesAndTheFileTheyTake) {
  const std::vector<std::string> files = {"en-us.txt", "de-de.txt", "de-ch.txt", "fr.txt"};
  struct Case {
    const char* locale;
    const char* tag;   // what the locale name gives
    const char* file;  // the file taken ("" none: the default stays)
  } cases[] = {
      {"de_DE.UTF-8", "de-de", "de-de.txt"},
      {"de_CH.ISO-8859-1@euro", "de-ch", "de-ch.txt"},
      {"de_AT.UTF-8", "de-at", "de-ch.txt"},  // the language alone: the first de-* file
      {"de", "de", "de-ch.txt"},
      {"DE-de", "de-de", "de-de.txt"},  // a Windows name, any case
      {"fr_BE", "fr-be", "fr.txt"},
      {"en_GB.UTF-8", "en-gb", "en-us.txt"},
      {"pt_BR.UTF-8", "pt-br", ""},  // no file for it
      {"C", "", ""},
      {"C.UTF-8", "", ""},
      {"POSIX", "", ""},
      {"", "", ""},
      {"../../etc", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(languageTagOfLocale(c.locale), c.tag);
    EXPECT_EQ(languageFileForTags({languageTagOfLocale(c.locale)}, files), c.file);
  }
  // The first preferred language with a file wins (Windows lists several).
  EXPECT_EQ(languageFileForTags({"pt-br", "de-de", "en-us"}, files), "de-de.txt");
}

// What the system reports (on Windows its preferred UI languages) comes as tags the matching takes.
TEST(LanguageChoice, SystemLanguagesComeAsTags) {
  for (const std::string& tag : systemLanguageTags()) {
    std::cout << "system language: " << tag << '\n';
    EXPECT_EQ(languageTagOfLocale(tag), tag);
  }
}

}  // namespace
}  // namespace tw
