#include "core/startup.h"

#include <cstdlib>
#include <system_error>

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

std::filesystem::path FindGamePath(const EditionProfile& edition, const StartupOptions& options) {
  if (options.gameDir) {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::absolute(*options.gameDir, ec);
    if (ec || !fs::isFolder(dir)) return {};
    return dir.lexically_normal();
  }
  return GetGameInstallDir(edition.GameRegistryKey,
                           options.winePrefix ? *options.winePrefix : DefaultWinePrefix());
}

bool LoadLanguage(App& app) {
  if (app.LocaleFile.empty()) app.LocaleFile = std::string(DefaultLocaleFile);
  auto locale = std::make_shared<CLocale>();
  if (!isPlainFileName(app.LocaleFile) ||
      !locale->LoadProperties(app.LocaleFolder() / app.LocaleFile) ||
      locale->Req() < MinLocaleVersion) {
    app.LocaleFile = std::string(DefaultLocaleFile);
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

  std::filesystem::path appDir = options.appDir ? *options.appDir : ExecutableFolder();
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(appDir, ec);
  app.AppPath = (ec ? appDir : absolute).lexically_normal();
  app.BackupPath = app.AppPath / std::string(app.Edition().BackupFileName);

  app.GamePath = FindGamePath(app.Edition(), options);

  if (!LoadLanguage(app)) return StartupResult::LanguageFailed;

  if (hooks.CreateBigs) hooks.CreateBigs(app);
  if (!app.GamePath.empty() && hooks.LoadFat) hooks.LoadFat(app);
  return StartupResult::Ready;
}

}  // namespace tw
