#pragma once
// Finding the game's folders, and saying where we looked. In order: the folder given for this run
// (--game-dir, TURFWRIGHT_GAME_DIR; then nothing else is looked at), the folder the user chose
// before (remembered in the settings), then the game's registry entry: on Windows the registry
// itself, elsewhere the system.reg of every known Wine prefix. A folder counts only when it holds
// the edition's program file, so the FIFA game is never taken for Total Club Manager. Every place
// is looked at, so a player with several copies of one edition sees them all.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/wine_prefixes.h"

namespace tw {

enum class SearchOutcome {
  Found,            // the folder holds the game
  NoFolder,         // the folder does not exist
  NoGameProgram,    // the folder exists but holds no program file of this edition
  NotWritable,      // the game is there but its folder cannot be changed
  NoRegistryEntry,  // the prefix (or registry) holds no install folder for the game
  DriveNotMapped,   // the registered folder's drive is not mapped by the prefix
};

enum class SearchSource { Override, Remembered, Registry, Prefix };

// One place looked at.
struct SearchStep {
  SearchSource source = SearchSource::Override;
  std::optional<PrefixKind> prefixKind;  // Prefix: which kind of prefix
  std::filesystem::path place;           // the folder given, or the prefix
  std::filesystem::path gameDir;         // the folder the place led to (when it led to one)
  SearchOutcome outcome = SearchOutcome::NoFolder;
};

// One game install: a folder holding the game, with every place that led to it (one folder
// found twice, say as the remembered folder and in its prefix, is one install).
struct FoundGame {
  std::filesystem::path gameDir;
  std::vector<size_t> steps;             // indices into GameSearch::steps, in search order
  std::optional<PrefixKind> prefixKind;  // the kind of the prefix that holds it, when known
  std::filesystem::path prefix;          // the Wine prefix holding the folder (empty: none)
};

// Why the folder in use is the one it is.
enum class GameChoice {
  None,            // no game was found (or the number given is not in the list)
  Given,           // --game-dir / TURFWRIGHT_GAME_DIR
  Numbered,        // --game N
  Remembered,      // the folder chosen before
  OnlyOne,         // the only install found
  FirstOfSeveral,  // several were found and nothing chose: the first in search order
};

struct GameSearch {
  std::filesystem::path gameDir;  // the install in use; empty when none
  std::vector<SearchStep> steps;  // every place looked at, in order
  std::vector<FoundGame> games;   // every install found, in search order
  std::optional<size_t> used;     // index into games of the install in use
  GameChoice choice = GameChoice::None;
};

struct GameQuery {
  std::string registryKey;                          // the edition's GameRegistryKey
  std::string exeName;                              // the edition's GameExeName
  std::optional<std::filesystem::path> override;    // given for this run: the only place looked at
  std::optional<std::filesystem::path> remembered;  // chosen by the user before
  std::optional<size_t> number;                     // --game N (1-based): that install of games
  PrefixPlaces places;                              // where prefixes are looked for
};

GameSearch findGame(const GameQuery& query);

// Found when folder holds exeName (matched without regard to case, as Wine does); otherwise why
// not. Writability is not looked at here (checkChosenGameFolder does).
SearchOutcome checkGameFolder(const std::filesystem::path& folder, const std::string& exeName);

// For a folder the user picks: checkGameFolder, and the folder must be writable (the game's files
// are changed in place).
SearchOutcome checkChosenGameFolder(const std::filesystem::path& folder,
                                    const std::string& exeName);

// The place a step looked at, in words ("Steam Proton prefix /home/u/.../pfx").
std::string describeSearchPlace(const SearchStep& step);

}  // namespace tw
