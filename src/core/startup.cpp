/*
 * Brings the app to a usable state: settings, data folders, the game's folder, the language and
 * titles, then the caller's hooks. RunStartup fixes the order and leaves each result in app for
 * what follows. A game that is not found does not stop start-up; a language file that cannot be
 * loaded does.
 */
#include "core/startup.h"

#include <cstdlib>
#include <system_error>

#include "core/game_location.h"
#include "core/settings.h"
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
  // The explicit length 4 keeps the NUL in the set of refused characters; a view made from the
  // bare literal would end before it. Refusing the colon also rules out drive forms such as
  // "C:x.txt".
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\:\0", 4)) == std::string::npos;
}

}  // namespace

StartupOptions StartupOptions::FromEnvironment() {
  StartupOptions options;
  if (auto v = utf8Environment("TURFWRIGHT_APP_DIR")) options.appDir = pathFromUtf8(*v);
  if (auto v = utf8Environment("TURFWRIGHT_GAME_DIR")) options.gameDir = pathFromUtf8(*v);
  return options;
}

std::filesystem::path ExecutableFolder() {
  return executableFile().parent_path();
}

// The search steps are kept in app whether or not a game was found; storing the returned folder is
// left to the caller.
std::filesystem::path FindGamePath(App& app, const StartupOptions& options) {
  GameSearch search = FindGame(MakeGameQuery(app, options.gameDir, options.winePrefix));
  app.GameSearchSteps = std::move(search.steps);
  return search.gameDir;
}

// LoadProperties and Req() decide whether the chosen file is usable, then LoadFile loads the file
// settled on. On false the locale and the titles in app are unchanged, but LocaleFile may already
// name the default.
bool LoadLanguage(App& app) {
  if (app.LocaleFile.empty()) app.LocaleFile = std::string(DefaultLocaleFile);
  auto locale = std::make_shared<CLocale>();
  // The name check comes first, so a refused name is never joined to the folder or opened.
  if (!isPlainFileName(app.LocaleFile) ||
      !locale->LoadProperties(app.LocaleFolder() / app.LocaleFile) ||
      locale->Req() < MinLocaleVersion) {
    app.LocaleFile = std::string(DefaultLocaleFile);
    // A new object, so that nothing read from the refused file carries over into the default
    // language.
    locale = std::make_shared<CLocale>();
  }
  if (!locale->LoadFile(app.LocaleFolder() / app.LocaleFile, app.host())) return false;
  app.TheLocale = locale;
  app.GameTitle = GetMsg(*locale, app.Edition().GameKey);
  app.AppTitle = GetMsg(*locale, "APP_TITLE");
  app.messenger().setTitle(app.AppTitle);
  return true;
}

StartupResult RunStartup(App& app, const StartupOptions& options, const StartupHooks& hooks) {
  LoadSettings(app);

  const DataFolders folders = ResolveDataFolders(app.Edition(), options.appDir, ExecutableFolder(),
                                                 UserFolders::FromEnvironment());
  app.Mode = folders.mode;
  app.AppPath = folders.appPath;
  app.LocalePath = folders.localeFolder;
  app.BackupPath = folders.backupFolder / std::string(app.Edition().BackupFileName);
  if (folders.mode == DataMode::Installed) {
    // The per-user folders are made on first use; a failure shows later, where a file is written.
    std::error_code ec;
    // Creates AppPath as well, since missing parent folders are made along the way.
    std::filesystem::create_directories(app.AppPath / "packages", ec);
    std::filesystem::create_directories(folders.backupFolder, ec);
  }

  app.GamePath = FindGamePath(app, options);

  if (!LoadLanguage(app)) return StartupResult::LanguageFailed;

  if (hooks.createBigs) hooks.createBigs(app);
  // createBigs runs even without a game, loadFat only with one. Ready therefore does not promise a
  // game: the caller has to look at GamePath.
  if (!app.GamePath.empty() && hooks.loadFat) hooks.loadFat(app);
  return StartupResult::Ready;
}

}  // namespace tw
