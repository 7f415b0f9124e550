// The language file of a first start, from the system's locale names.
#include "core/startup/language_choice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "platform/system_language.h"
#include "support/test_paths.h"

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

// The shipped files (read from the Locale folder, as a first start does): each country's
// locale takes its language's file, the country only where there are several.
TEST(LanguageChoice, ShippedFilesServeTheirLanguagesInEveryCountry) {
  const std::pair<const char*, const char*> cases[] = {
      {"fr_FR.UTF-8", "fr-fr.txt"}, {"fr_CA.UTF-8", "fr-fr.txt"}, {"fr_BE", "fr-fr.txt"},
      {"es_ES.UTF-8", "es-es.txt"}, {"es_MX.UTF-8", "es-es.txt"}, {"es_AR", "es-es.txt"},
      {"it_IT.UTF-8", "it-it.txt"}, {"it_CH", "it-it.txt"},       {"pt_BR.UTF-8", "pt-br.txt"},
      {"pt_PT.UTF-8", "pt-br.txt"}, {"nl_NL.UTF-8", "nl-nl.txt"}, {"nl_BE", "nl-nl.txt"},
      {"de_AT.UTF-8", "de-de.txt"}, {"en_GB.UTF-8", "en-us.txt"}, {"sv_SE.UTF-8", ""},
  };
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(test::localeSourceDir()))
    files.push_back(entry.path().filename().string());
  for (const auto& [locale, file] : cases)
    EXPECT_EQ(languageFileForTags({languageTagOfLocale(locale)}, files), file) << locale;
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
