#include "core/startup/startup.h"

#include <cstdlib>
#include <system_error>

#include "core/program/file_messages.h"
#include "core/program/game_session.h"
#include "core/program/settings.h"
#include "core/startup/language_choice.h"
#include "core/state/game_location.h"
#include "core/state/game_state.h"
#include "locale/locale.h"
#include "platform/file_io.h"
#include "platform/game_install.h"
#include "platform/path_text.h"
#include "platform/program_text.h"

namespace tw {

namespace {

// A language file is named by the settings; only a plain file name inside Locale/ is taken, so
// an edited settings file cannot point the program at files elsewhere.
bool isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\:\0", 4)) == std::string::npos;
}

}  // namespace

StartupHooks gameFileHooks() {
  StartupHooks hooks;
  hooks.createBigs = createGameBigs;
  hooks.loadFat = loadGameFat;
  return hooks;
}

StartupOptions StartupOptions::fromEnvironment() {
  StartupOptions options;
  if (auto v = utf8Environment("TURFWRIGHT_APP_DIR")) options.appDir = pathFromUtf8(*v);
  if (auto v = utf8Environment("TURFWRIGHT_GAME_DIR")) options.gameDir = pathFromUtf8(*v);
  return options;
}

std::filesystem::path executableFolder() {
  return executableFile().parent_path();
}

std::filesystem::path findGamePath(App& app, const StartupOptions& options) {
  GameQuery query = makeGameQuery(app, options.gameDir, options.winePrefix);
  query.number = options.gameNumber;
  GameSearch search = findGame(query);
  app.paths.gameSearchSteps = std::move(search.steps);
  app.paths.foundGames = std::move(search.games);
  app.paths.gameChoice = search.choice;
  return search.gameDir;
}

bool loadLanguage(App& app) {
  // Nothing chosen yet: the system's language, when there is a file for it. Only the options
  // store a choice, so the system's language keeps deciding until the user picks one.
  if (app.preferences.LocaleFile.empty())
    app.preferences.LocaleFile = systemLanguageFile(app.paths.localeFolder());
  if (app.preferences.LocaleFile.empty())
    app.preferences.LocaleFile = std::string(DefaultLocaleFile);
  auto locale = std::make_shared<CLocale>();
  if (!isPlainFileName(app.preferences.LocaleFile) ||
      !locale->LoadProperties(app.paths.localeFolder() / app.preferences.LocaleFile) ||
      locale->req() < MinLocaleVersion) {
    app.preferences.LocaleFile = std::string(DefaultLocaleFile);
    locale = std::make_shared<CLocale>();
  }
  const std::filesystem::path file = app.paths.localeFolder() / app.preferences.LocaleFile;
  const LocaleLoad loaded = locale->LoadFile(file);
  showLanguageFileProblems(app.host(), file, loaded);
  if (!loaded) return false;
  app.language.TheLocale = locale;
  app.language.GameTitle = GetMsg(*locale, app.edition().GameKey);
  app.language.AppTitle = GetMsg(*locale, "APP_TITLE");
  app.messenger().setTitle(app.language.AppTitle);
  return true;
}

StartupResult runStartup(App& app, const StartupOptions& options, const StartupHooks& hooks) {
  app.system = options.system;
  LoadSettings(app);

  const DataFolders folders = resolveDataFolders(app.edition(), options.appDir, executableFolder(),
                                                 UserFolders::fromEnvironment());
  app.paths.mode = folders.mode;
  app.paths.AppPath = folders.appPath;
  app.paths.localePath = folders.localeFolder;
  app.paths.stateRoot = folders.backupFolder;
  app.paths.BackupPath = folders.backupFolder / std::string(app.edition().BackupFileName);
  if (folders.mode == DataMode::Installed) {
    // The per-user folders are made on first use; a failure shows later, where a file is written.
    std::error_code ec;
    std::filesystem::create_directories(app.paths.AppPath / "packages", ec);
    std::filesystem::create_directories(folders.backupFolder, ec);
  }

  app.paths.GamePath = findGamePath(app, options);

  if (!loadLanguage(app)) return StartupResult::LanguageFailed;

  if (hooks.chooseAmongGames && app.paths.gameChoice == GameChoice::FirstOfSeveral) {
    if (std::optional<std::filesystem::path> chosen = hooks.chooseAmongGames(app)) {
      app.paths.GamePath = *chosen;
      app.paths.gameChoice = GameChoice::Remembered;
    }
  }
  // The backup, record and current stadium are the chosen game's.
  selectGameState(app);

  if (hooks.createBigs) hooks.createBigs(app);
  if (!app.paths.GamePath.empty() && hooks.loadFat) hooks.loadFat(app);
  return StartupResult::Ready;
}

}  // namespace tw
