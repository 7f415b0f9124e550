#pragma once
// The language file of a first start: the one for the system's language, when the program has
// one (the exact language and territory, else the language alone: "de-at" takes a "de-*.txt").
#include <filesystem>
#include <string>
#include <vector>

namespace tw {

// The file of files (names such as "de-de.txt") for the first of tags that has one; "" when
// none has. Names are compared without regard to case; among several of one language the first
// in name order is taken.
std::string languageFileForTags(const std::vector<std::string>& tags,
                                std::vector<std::string> files);

// languageFileForTags for the system's languages and the .txt files of folder.
std::string systemLanguageFile(const std::filesystem::path& folder);

}  // namespace tw
