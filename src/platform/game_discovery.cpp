/*
 * Checks each place a game may be installed, records every check as a SearchStep, and settles
 * which install is in use. findGame drives the search: checkFolder, checkPrefix or the registry
 * branch produces a step, with checkGameFolder as the final test of a folder. addStep then stores
 * the step and groups successful ones by folder into games. The order of these calls matters,
 * because a position in games is both the number the user can pick and the default preference.
 */
#include "platform/game_discovery.h"

#include <algorithm>
#include <system_error>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform/absolute_path.h"
#include "platform/file_io.h"
#include "platform/game_install.h"
#include "platform/game_path.h"

namespace tw {

namespace {

namespace stdfs = std::filesystem;

// A folder path without its trailing separator, so that every source gives the same text.
stdfs::path withoutTrailingSeparator(stdfs::path p) {
  // "/games/fifa/" has an empty filename, so its parent "/games/fifa" is taken. A bare root has no
  // relative path and stays whole.
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p;
}

SearchStep checkFolder(SearchSource source, const stdfs::path& folder, const std::string& exeName) {
  SearchStep step;
  step.source = source;
  step.place = withoutTrailingSeparator(absoluteNormal(folder));
  step.gameDir = step.place;
  step.outcome = checkGameFolder(step.place, exeName);
  return step;
}

#ifndef _WIN32
// Goes from registry text to Windows path to native folder. Each stage that fails returns its own
// outcome and leaves gameDir empty.
SearchStep checkPrefix(const WinePrefix& prefix, const GameQuery& query) {
  SearchStep step;
  step.source = SearchSource::Prefix;
  step.prefixKind = prefix.kind;
  step.place = prefix.path;
  auto data = fs::readFile(prefix.path / "system.reg");
  std::optional<std::string> value;
  // An unreadable system.reg leaves value unset and so ends as NoRegistryEntry, like a missing or
  // empty value.
  if (data) {
    std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
    value = readWineRegistryText(text, query.registryKey, "Install Dir");
  }
  const std::string dir = value ? normaliseInstallDir(*value) : std::string();
  if (dir.empty()) {
    step.outcome = SearchOutcome::NoRegistryEntry;
    return step;
  }
  auto native = winePathToNative(prefix.path, dir);
  if (!native) {
    step.outcome = SearchOutcome::DriveNotMapped;
    return step;
  }
  step.gameDir = withoutTrailingSeparator(native->lexically_normal());
  step.outcome = checkGameFolder(step.gameDir, query.exeName);
  return step;
}
#endif

}  // namespace

SearchOutcome checkGameFolder(const stdfs::path& folder, const std::string& exeName) {
  if (folder.empty() || !fs::isFolder(folder)) return SearchOutcome::NoFolder;
  auto exe = resolveGamePath(folder, exeName);
  // A folder that happens to bear the program's name does not count as the program.
  if (!exe || !fs::fileExists(*exe) || fs::isFolder(*exe)) return SearchOutcome::NoGameProgram;
  return SearchOutcome::Found;
}

SearchOutcome checkChosenGameFolder(const stdfs::path& folder, const std::string& exeName) {
  const SearchOutcome outcome = checkGameFolder(folder, exeName);
  if (outcome != SearchOutcome::Found) return outcome;
#ifndef _WIN32
  // Changing entries in a folder takes both write and search permission on it.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return SearchOutcome::NotWritable;
#endif
  return SearchOutcome::Found;
}

namespace {

// Adds the step to the search; a step that found the game joins the install of the same folder
// (the same file-system object, whatever the spelling) or starts a new one.
void addStep(GameSearch& search, SearchStep step) {
  // Installs refer to steps by index, which stays valid when the vector reallocates.
  const size_t index = search.steps.size();
  search.steps.push_back(std::move(step));
  const SearchStep& added = search.steps.back();
  if (added.outcome != SearchOutcome::Found) return;
  auto same = std::find_if(search.games.begin(), search.games.end(), [&](const FoundGame& game) {
    std::error_code ec;
    // A failed comparison counts as a different folder, so the step starts its own install.
    return stdfs::equivalent(game.gameDir, added.gameDir, ec) && !ec;
  });
  if (same == search.games.end()) {
    search.games.push_back({added.gameDir, {}, std::nullopt, {}});
    // push_back may have invalidated the iterator, so it is taken again.
    same = search.games.end() - 1;
  }
  same->steps.push_back(index);
  // The first prefix to reach the folder is kept; later ones only add their step.
  if (added.source == SearchSource::Prefix && same->prefix.empty()) {
    same->prefixKind = added.prefixKind;
    same->prefix = added.place;
  }
}

// index must be below games.size(); there is no check here.
void choose(GameSearch& search, size_t index, GameChoice choice) {
  search.used = index;
  search.gameDir = search.games[index].gameDir;
  search.choice = choice;
}

}  // namespace

GameSearch findGame(const GameQuery& query) {
  GameSearch search;
  // A folder given for this run is what the user asked for: nothing else is tried in its place.
  if (query.override) {
    addStep(search, checkFolder(SearchSource::Override, *query.override, query.exeName));
    if (!search.games.empty()) choose(search, 0, GameChoice::Given);
    return search;
  }
  if (query.remembered)
    addStep(search, checkFolder(SearchSource::Remembered, *query.remembered, query.exeName));
  // Must be read before other sources add installs: only now does a non-empty list mean that
  // games[0] is the remembered folder.
  const bool rememberedFound = !search.games.empty();
#ifdef _WIN32
  SearchStep step;
  step.source = SearchSource::Registry;
  // A label for describeSearchPlace, not a path on disk.
  step.place = stdfs::path("HKEY_LOCAL_MACHINE\\" + query.registryKey);
  step.gameDir = GetGameInstallDir(query.registryKey);
  step.outcome = step.gameDir.empty() ? SearchOutcome::NoRegistryEntry
                                      : checkGameFolder(step.gameDir, query.exeName);
  addStep(search, std::move(step));
#else
  for (const WinePrefix& prefix : knownWinePrefixes(query.places))
    addStep(search, checkPrefix(prefix, query));
  // A folder found otherwise (the remembered one) may still lie in a prefix.
  for (FoundGame& game : search.games)
    if (game.prefix.empty())
      game.prefix = prefixHoldingFolder(game.gameDir).value_or(stdfs::path());
#endif
  if (query.number) {
    // With two installs, 2 picks games[1], while 0 or 3 picks nothing: choice stays None, without
    // falling back to the remembered folder.
    if (*query.number >= 1 && *query.number <= search.games.size())
      choose(search, *query.number - 1, GameChoice::Numbered);
  } else if (rememberedFound) {
    choose(search, 0, GameChoice::Remembered);
  } else if (!search.games.empty()) {
    choose(search, 0, search.games.size() == 1 ? GameChoice::OnlyOne : GameChoice::FirstOfSeveral);
  }
  return search;
}

std::string describeSearchPlace(const SearchStep& step) {
  switch (step.source) {
    case SearchSource::Override:
      return "--game-dir " + step.place.string();
    case SearchSource::Remembered:
      return "chosen folder " + step.place.string();
    case SearchSource::Registry:
      return "registry " + step.place.string();
    case SearchSource::Prefix:
      break;
  }
  // Only Prefix steps get here; one without a kind is described as DefaultWine.
  std::string kind(prefixKindName(step.prefixKind.value_or(PrefixKind::DefaultWine)));
  return kind + " prefix " + step.place.string();
}

}  // namespace tw
