#pragma once
// Start-up shared by the window programs and the command-line program: settings, paths, the
// game's folder, the language file (with its fallback) and the titles, in this fixed order.
// What follows (library scan, command line, uninstall, single instance, main window) belongs to
// the caller.
#include <filesystem>
#include <functional>
#include <optional>

#include "core/program/app.h"
#include "core/program/system_queries.h"

namespace tw {

struct StartupOptions {
  std::optional<std::filesystem::path> appDir;      // --app-dir; else the executable's folder
  std::optional<std::filesystem::path> gameDir;     // --game-dir; else discovery
  std::optional<std::filesystem::path> winePrefix;  // the only prefix searched; else all known
  std::optional<size_t> gameNumber;                 // --game N: that install of the list found
  SystemQueries system;  // answers standing in for the system's (tests); empty: the system's

  // TURFWRIGHT_APP_DIR and TURFWRIGHT_GAME_DIR.
  static StartupOptions fromEnvironment();
};

// Steps that need subsystems built elsewhere; each is called at its place in the order when set.
struct StartupHooks {
  std::function<void(App&)> createBigs;  // create app.game.TheBigs (empty)
  std::function<void(App&)> loadFat;     // create app.game.TheFat and load GamePath's data\fifa.fat
  // Several copies of the game were found and nothing chose one: asked (with the language loaded,
  // before anything looks at the game) which one to use; the folder returned has been
  // remembered. nullopt keeps the first for this run.
  std::function<std::optional<std::filesystem::path>(App&)> chooseAmongGames;
};

enum class StartupResult {
  Ready,           // state set; the caller goes on (library, command line, windows)
  LanguageFailed,  // the language file could not be loaded (already reported): end at once
};

// LoadSettings, AppPath, BackupPath, GamePath, the language file, GameTitle and AppTitle, then
// the hooks. Afterwards app.messenger() speaks the loaded language under AppTitle.
// The hooks of a program that works on the game: they open the game's files (createGameBigs,
// loadGameFat in game_session.h).
StartupHooks gameFileHooks();

StartupResult runStartup(App& app, const StartupOptions& options, const StartupHooks& hooks = {});

// The folder of the running executable (empty when it cannot be found).
std::filesystem::path executableFolder();

// GamePath as start-up finds it (game_location.h): the override, the folder chosen before, the
// registry of every known Wine prefix; a folder counts only when it holds the edition's program.
// Every place looked at is kept in app.paths.gameSearchSteps.
std::filesystem::path findGamePath(App& app, const StartupOptions& options);

// Loads the language file: app.preferences.LocaleFile (when empty: the system's language when a
// file for it exists, else the default), falling back to the
// default file for this run when the chosen one is unreadable, too old or not a plain file name;
// the stored setting is left alone. Then GameTitle, AppTitle and the messenger. False when the file
// finally chosen cannot be loaded (the loader has reported it).
bool loadLanguage(App& app);

}  // namespace tw
