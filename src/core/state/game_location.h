#pragma once
// Where the game is and how it is started, as far as the user's settings say: the game folder
// chosen in the "game not found" window, Wine prefixes to search besides the known places, the
// prefix and the Wine command to start the game with. All in GameKey\Settings.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/program/app.h"
#include "platform/game_discovery.h"

namespace tw {

// Setting keys (GameKey\Settings).
inline constexpr std::string_view kGameDirKey = "GameDir";  // folder chosen by the user
inline constexpr std::string_view kWinePrefixesKey =
    "WinePrefixes";                                                 // more prefixes, ";"-separated
inline constexpr std::string_view kWinePrefixKey = "WinePrefix";    // prefix to start the game in
inline constexpr std::string_view kWineCommandKey = "WineCommand";  // default "wine"

// The search of start-up: override, the remembered folder, then the registry of the prefixes.
// winePrefix, when given, is the only prefix searched (tests and --wine-prefix style use).
GameQuery makeGameQuery(const App& app, const std::optional<std::filesystem::path>& override,
                        const std::optional<std::filesystem::path>& winePrefix);

// Stores folder as the game folder of this edition. False when the settings refused.
[[nodiscard]] bool rememberGameFolder(App& app, const std::filesystem::path& folder);

// The message key and arguments that say why a search step did not give the game, or why a chosen
// folder is refused ("SEARCH_..." keys; "ERR_GAMEFOLDER..." for a chosen folder).
struct MessageText {
  std::string key;
  MessageArgs args;
};
MessageText searchOutcomeText(const App& app, const SearchStep& step);
MessageText chosenFolderRefusal(const App& app, const std::filesystem::path& folder,
                                SearchOutcome outcome);

// Every step of app.paths.gameSearchSteps as one line each: "place: outcome", in the program's
// language.
std::vector<std::string> describeGameSearch(const App& app);

// How the game is started.
struct LaunchPlan {
  enum class Problem { None, GameProgramMissing, WineMissing };
  Problem problem = Problem::None;
  std::filesystem::path exe;      // the game's program file
  std::string program;            // what is started: the Wine command (or the game itself)
  std::vector<std::string> args;  // its arguments
  std::filesystem::path workDir;  // the game's folder
  std::optional<std::filesystem::path> winePrefix;  // WINEPREFIX for the game, when known
  std::string wineCommand;                          // as configured (for the message)
};

// The game's program file in GamePath, through the Wine command (TURFWRIGHT_WINE, else the
// "WineCommand" setting, else "wine") found on PATH, in the prefix of the "WinePrefix" setting,
// else the prefix whose drive_c holds the game, else $WINEPREFIX. On Windows the program itself.
// pathVariable: the PATH to search (the environment's when nullopt).
LaunchPlan planGameLaunch(const App& app,
                          const std::optional<std::string>& pathVariable = std::nullopt);

// command as the shell would find it: a name is looked up in pathVariable's folders, a text with
// "/" is taken as a path. nullopt when no executable file is there.
std::optional<std::filesystem::path> findExecutable(const std::string& command,
                                                    const std::string& pathVariable);

}  // namespace tw
