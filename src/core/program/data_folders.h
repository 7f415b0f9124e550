#pragma once
// Where the program keeps its stadium library, its backup packages and reads its language files.
//
// - Given (--app-dir, TURFWRIGHT_APP_DIR): everything in that folder.
// - Portable (a file named "portable" beside the program, as in a build folder or an unpacked
//   archive): everything beside the program.
// - Installed (no marker): the language files come with the program (<prefix>/share/turfwright;
//   on Windows beside it), the library lives in the per-user data folder and the backups in the
//   per-user state folder, one folder per edition ($XDG_DATA_HOME/turfwright/<edition>,
//   $XDG_STATE_HOME/turfwright/<edition>; on Windows both in %LOCALAPPDATA%\Turfwright\<edition>,
//   found through the known-folder call). The settings live in the per-user configuration folder
//   (the registry on Windows) in every mode.
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/program/edition.h"

namespace tw {

enum class DataMode { Given, Portable, Installed };

std::string_view dataModeName(DataMode mode);  // "given", "portable", "installed"

struct DataFolders {
  DataMode mode = DataMode::Portable;
  std::filesystem::path appPath;       // packages/ (the library) lives here
  std::filesystem::path backupFolder;  // the state root: games/<game>/ holds each game's state
  std::filesystem::path localeFolder;  // the language files
};

// The marker file that keeps a program's data beside it.
inline constexpr std::string_view kPortableMarker = "portable";

// The program's shared data relative to the folder of an installed program (bin/ ->
// share/turfwright), set by the build from the install layout.
std::filesystem::path installedDataFolder(const std::filesystem::path& programFolder);

// The per-user folders of the XDG base directory rules, from the environment (relative values
// are ignored): data ($XDG_DATA_HOME, ~/.local/share) and state ($XDG_STATE_HOME,
// ~/.local/state), with the passwd entry's home folder when HOME is unset. Windows: both are
// the local application data folder (localAppDataFolder).
struct UserFolders {
  std::filesystem::path dataHome;
  std::filesystem::path stateHome;
  static UserFolders fromEnvironment();
};

DataFolders resolveDataFolders(const EditionProfile& edition,
                               const std::optional<std::filesystem::path>& appDir,
                               const std::filesystem::path& programFolder, const UserFolders& user);

}  // namespace tw
