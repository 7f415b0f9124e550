/*
 * Picks a language file by matching the system's language tags against the .txt names in a folder.
 * An empty result means that nothing fitted, and a folder that cannot be read ends the same way.
 */
#include "core/startup/language_choice.h"

#include <algorithm>
#include <system_error>

#include "platform/system_language.h"

namespace tw {

namespace {

std::string lowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
  return text;
}

}  // namespace

// Tags must arrive in lower case, as only the file names are lowered. Tag order wins over
// exactness: with "de-at" before "fr-fr", de-de.txt is chosen even if fr-fr.txt exists.
std::string languageFileForTags(const std::vector<std::string>& tags,
                                std::vector<std::string> files) {
  // Makes the choice independent of the order in which the folder lists its files.
  std::sort(files.begin(), files.end());
  for (const std::string& tag : tags) {
    if (tag.empty()) continue;
    const std::string language = tag.substr(0, tag.find('-'));
    for (const std::string& file : files)
      if (lowerAscii(file) == tag + ".txt") return file;
    for (const std::string& file : files) {
      const std::string name = lowerAscii(file);
      if (name == language + ".txt" || name.starts_with(language + "-")) return file;
    }
  }
  return {};
}

std::string systemLanguageFile(const std::filesystem::path& folder) {
  const std::vector<std::string> tags = systemLanguageTags();
  if (tags.empty()) return {};
  std::vector<std::string> files;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The size test leaves out a file named just ".txt".
    if (name.size() > 4 && lowerAscii(name.substr(name.size() - 4)) == ".txt")
      files.push_back(name);
  }
  return languageFileForTags(tags, std::move(files));
}

}  // namespace tw
