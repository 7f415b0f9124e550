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
#include "core/game_files.h"
#include "core/stadium_library.h"
#include "platform/game_discovery.h"
#include "platform/host.h"
#include "platform/messenger.h"
#include "platform/settings_store.h"

namespace tw {

class CLocale;  // locale/locale.h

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
  // The parts that change while the program runs, each passed alone where it is all a function
  // needs: the game's open files, and the library with the current stadium.
  GameSession game;
  StadiumLibrary library;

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

}  // namespace tw
