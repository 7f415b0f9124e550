#pragma once
// The program-wide state: one App per running program, created by start-up (startup.h) and
// passed by reference. Nothing here is global, so two Apps in one process (tests) never see
// each other.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/data_folders.h"
#include "core/edition.h"
#include "platform/game_discovery.h"
#include "platform/host.h"
#include "platform/messenger.h"
#include "platform/settings_store.h"

namespace tw {

class CLocale;         // locale/locale.h
class CBigCollection;  // the archive set
class CFat;            // the FAT index
class CStadiumEntry;   // a library package's record

// A library file the scan left out, and why (shown by the command line, listed by `list --json`).
struct SkippedPackage {
  std::filesystem::path file;
  std::string reason;
};

class App {
 public:
  // settings: the per-user store (openSettingsStore()).
  App(Host& host, const EditionProfile& edition, std::unique_ptr<SettingsStore> settings);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const EditionProfile& Edition() const { return *edition_; }
  Host& host() const { return *host_; }
  // Shows messages in the loaded language under AppTitle; plain "KEY: args" texts until start-up
  // has loaded the language file.
  Messenger& messenger() { return messenger_; }
  const Messenger& messenger() const { return messenger_; }
  SettingsStore& settings() { return *settings_; }
  const SettingsStore& settings() const { return *settings_; }

  // Native folder paths. AppPath: packages/, Locale/ and the backup file. GamePath: the game's
  // install folder, empty when the game is not installed.
  std::filesystem::path AppPath;
  std::filesystem::path BackupPath;  // AppPath / BackupFileName
  std::filesystem::path GamePath;
  bool DBEditEnabled = true;
  std::string LocaleFile;  // file name inside AppPath/Locale
  std::shared_ptr<CLocale> TheLocale;
  std::string GameTitle;  // message GameKey
  std::string AppTitle;   // message APP_TITLE; the title of every message
  // Held by shared_ptr so this header needs only the declarations above; each is created by the
  // subsystem that owns the type.
  std::shared_ptr<CBigCollection> TheBigs;
  std::shared_ptr<CFat> TheFat;                          // only while GamePath is not empty
  std::vector<std::shared_ptr<CStadiumEntry>> Stadiums;  // library, sorted by name
  std::shared_ptr<CStadiumEntry> CurrentStadium;         // one of Stadiums, or null
  std::vector<SkippedPackage> SkippedPackages;           // what the last scan left out

  // How many operations of this program state hold the operation lock right now: a recovery
  // holds it while the installation or uninstall it runs takes it again (game_session.h).
  int OperationLockDepth = 0;

  // Where the library, backups and language files are (data_folders.h); every place looked at
  // for the game, in order (empty when the folder was not searched for).
  DataMode Mode = DataMode::Given;
  std::filesystem::path LocalePath;  // empty: AppPath/Locale
  std::vector<SearchStep> GameSearchSteps;

  // The folder of the language files.
  std::filesystem::path LocaleFolder() const {
    return LocalePath.empty() ? AppPath / "Locale" : LocalePath;
  }

 private:
  const EditionProfile* edition_;
  Host* host_;
  std::unique_ptr<SettingsStore> settings_;
  Messenger messenger_;
};

// The library's record with the identity d1:d2 (one of app.Stadiums), or null.
std::shared_ptr<CStadiumEntry> FindLibraryStadium(const App& app, int32_t d1, int32_t d2);

}  // namespace tw
