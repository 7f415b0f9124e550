#include "core/library/package_script_check.h"

#include <optional>
#include <string_view>

#include "database/stadium_db.h"
#include "platform/game_path.h"
#include "platform/text_case.h"

namespace tw {

namespace {

// A name as the game folder resolves it: components worked out, letter case folded, one
// separator. Two names with equal keys reach the same file.
std::optional<std::string> nameKey(std::string_view name) {
  auto parts = gameNameComponents(name);
  if (!parts) return std::nullopt;
  std::string key;
  for (const std::string& part : *parts) {
    if (!key.empty()) key += '\\';
    for (char c : part) key += foldAscii(c);
  }
  return key;
}

// The loose files this program rewrites itself while it installs.
std::set<std::string> programRewrites() {
  std::set<std::string> out{*nameKey("data\\fifa.fat"), *nameKey(kMainDbName)};
  for (std::string_view code : LanguageCodes) out.insert(*nameKey(languageDbName(code)));
  return out;
}

// Names in messages: a hostile package's 32,000-character name is cut to what a message shows.
std::string shown(std::string_view name) {
  constexpr size_t kShown = 120;
  if (name.size() <= kShown) return std::string(name);
  return std::string(name.substr(0, kShown)) + "...";
}

}  // namespace

std::vector<Refusal> checkPackageScript(const App& app, const CStadiumEntry& entry) {
  Refusals refusals;
  const std::set<std::string> rewritten = programRewrites();
  std::set<std::string> archives;
  std::vector<std::pair<std::string, const CScriptEntry*>> looseFiles;
  for (const ScriptEntryRef& script : entry.Script) {
    if (!script || script->FSHScript) continue;
    const bool archive = !script->BigFilename.empty();
    const std::string& name = archive ? script->BigFilename : script->Filename;
    if (name.size() > kMaxGameNameLength) {
      refusals.add("CHECK_NAMETOOLONG", {shown(name), std::to_string(kMaxGameNameLength)});
      continue;
    }
    auto key = nameKey(name);
    if (!key) continue;  // leaves the game folder: never carried out
    if (archive) {
      archives.insert(*key);
      if (rewritten.count(*key)) refusals.add("CHECK_PROGRAMFILE", {name, app.language.AppTitle});
    } else {
      looseFiles.emplace_back(*key, script.get());
    }
  }
  for (const auto& [key, script] : looseFiles)
    if (rewritten.count(key) || archives.count(key))
      refusals.add("CHECK_PROGRAMFILE", {script->Filename, app.language.AppTitle});
  return refusals.take();
}

}  // namespace tw
