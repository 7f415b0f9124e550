#pragma once
// Where the program state lives on the disk: the program's own folders and the game's, found by
// start-up (startup.h) and then only read. Passed alone to what needs no more than the folders.
#include <filesystem>
#include <string>
#include <vector>

#include "core/program/data_folders.h"
#include "platform/game_discovery.h"

namespace tw {

struct AppPaths {
  // Native folder paths. AppPath: packages/ and Locale/. GamePath: the game's
  // install folder, empty when the game is not installed.
  std::filesystem::path AppPath;
  std::filesystem::path BackupPath;  // the backup package of the game (in stateFolder)
  std::filesystem::path GamePath;
  // The state of the game in GamePath (game_state.h): the edition's state root holding games/,
  // the game's key and its own state folder (empty when no game is known).
  std::filesystem::path stateRoot;
  std::string gameKey;
  std::filesystem::path stateFolder;
  // How the library, backup and language folders were chosen (data_folders.h).
  DataMode mode = DataMode::Given;
  std::filesystem::path localePath;  // empty: AppPath/Locale
  // Every place looked at for the game, in order (empty when the folder was not searched for).
  std::vector<SearchStep> gameSearchSteps;
  // Every game install found, in search order, and why GamePath is the one it is.
  std::vector<FoundGame> foundGames;
  GameChoice gameChoice = GameChoice::None;

  // The folder of the language files.
  std::filesystem::path localeFolder() const {
    return localePath.empty() ? AppPath / "Locale" : localePath;
  }
};

}  // namespace tw
