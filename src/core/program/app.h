#pragma once
// The program-wide state: one App per running program, created by start-up (startup.h) and
// passed by reference. Nothing here is global, so two Apps in one process (tests) never see
// each other.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/program/app_paths.h"
#include "core/program/edition.h"
#include "core/program/game_files.h"
#include "core/program/loaded_language.h"
#include "core/program/preferences.h"
#include "core/program/stadium_library.h"
#include "core/program/system_queries.h"
#include "platform/host.h"
#include "platform/messenger.h"
#include "platform/settings_store.h"

namespace tw {

class App {
 public:
  // settings: the per-user store (openSettingsStore()).
  App(Host& host, const EditionProfile& edition, std::unique_ptr<SettingsStore> settings);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const EditionProfile& edition() const { return *edition_; }
  Host& host() const { return *host_; }
  // Shows messages in the loaded language under AppTitle; plain "KEY: args" texts until start-up
  // has loaded the language file.
  Messenger& messenger() { return messenger_; }
  const Messenger& messenger() const { return messenger_; }
  SettingsStore& settings() { return *settings_; }
  const SettingsStore& settings() const { return *settings_; }

  // Where the program's and the game's folders are (start-up finds them).
  AppPaths paths;
  // The user's choices kept in the settings store.
  Preferences preferences;
  // The language loaded by start-up and the titles taken from it.
  LoadedLanguage language;
  // The parts that change while the program runs, each passed alone where it is all a function
  // needs: the game's open files, and the library with the current stadium.
  GameSession game;
  StadiumLibrary library;
  // What the core asks the system (free space, writable folders, elevation), as start-up was told.
  SystemQueries system;

 private:
  const EditionProfile* edition_;
  Host* host_;
  std::unique_ptr<SettingsStore> settings_;
  Messenger messenger_;
};

}  // namespace tw
