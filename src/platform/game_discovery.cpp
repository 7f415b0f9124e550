/*
 * Works through the possible sources of the game folder and records each attempt as a SearchStep,
 * so a failed search can still say where it looked and why each place was rejected. findGame sets
 * the order, and its helpers turn a folder or a Wine prefix into a step. Folders from every source
 * pass through checkGameFolder, which alone decides whether the game is there. The search ends at
 * the first step with the outcome Found.
 */
#include "platform/game_discovery.h"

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
  // "/games/fifa/" has no file name and becomes "/games/fifa"; the root "/" has no relative part
  // either and is left whole.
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
SearchStep checkPrefix(const WinePrefix& prefix, const GameQuery& query) {
  SearchStep step;
  step.source = SearchSource::Prefix;
  step.prefixKind = prefix.kind;
  step.place = prefix.path;
  auto data = fs::readFile(prefix.path / "system.reg");
  std::optional<std::string> value;
  if (data) {
    std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
    value = readWineRegistryText(text, query.registryKey, "Install Dir");
  }
  // An unreadable system.reg, a missing value and an empty one all arrive here as empty text and
  // share one outcome, with gameDir left empty.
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
  // resolveGamePath also returns a path for a name that does not exist, so existence is tested
  // separately; a folder bearing the program's name does not count.
  if (!exe || !fs::fileExists(*exe) || fs::isFolder(*exe)) return SearchOutcome::NoGameProgram;
  return SearchOutcome::Found;
}

SearchOutcome checkChosenGameFolder(const stdfs::path& folder, const std::string& exeName) {
  const SearchOutcome outcome = checkGameFolder(folder, exeName);
  if (outcome != SearchOutcome::Found) return outcome;
#ifndef _WIN32
  // Creating or replacing files in a folder takes both write and search permission on it, so both
  // are asked for.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return SearchOutcome::NotWritable;
#endif
  return SearchOutcome::Found;
}

GameSearch findGame(const GameQuery& query) {
  GameSearch search;
  // Records a step and tells whether it ended the search. The outcome and gameDir are read before
  // the step is moved into the list, since it must not be used afterwards.
  auto take = [&](SearchStep step) {
    const bool found = step.outcome == SearchOutcome::Found;
    if (found) search.gameDir = step.gameDir;
    search.steps.push_back(std::move(step));
    return found;
  };
  // A folder given for this run is what the user asked for: nothing else is tried in its place.
  if (query.override) {
    take(checkFolder(SearchSource::Override, *query.override, query.exeName));
    return search;
  }
  // A remembered folder that no longer holds the game does not end the search: its step stays in
  // the list and the registry is tried next.
  if (query.remembered &&
      take(checkFolder(SearchSource::Remembered, *query.remembered, query.exeName)))
    return search;
#ifdef _WIN32
  SearchStep step;
  step.source = SearchSource::Registry;
  step.place = stdfs::path("HKEY_LOCAL_MACHINE\\" + query.registryKey);
  step.gameDir = GetGameInstallDir(query.registryKey);
  step.outcome = step.gameDir.empty() ? SearchOutcome::NoRegistryEntry
                                      : checkGameFolder(step.gameDir, query.exeName);
  take(std::move(step));
#else
  // The order of knownWinePrefixes decides when several prefixes hold the game: the first match
  // wins and later ones get no step.
  for (const WinePrefix& prefix : knownWinePrefixes(query.places))
    if (take(checkPrefix(prefix, query))) break;
#endif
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
  // Only Prefix steps get here; one without a kind is worded as a default Wine prefix.
  std::string kind(prefixKindName(step.prefixKind.value_or(PrefixKind::DefaultWine)));
  return kind + " prefix " + step.place.string();
}

}  // namespace tw
