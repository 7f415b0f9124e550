#pragma once
// The start-up of a window program: settings, paths, game folder and language (runStartup),
// the library scan (installing the base package on a fresh game), a package path on the command
// line (added, then the program ends; handed to the open window program of the edition when there
// is one), "/uninstall", the missing game, a second instance ("ERR_RUNNING"), and finally the main
// window.
//
// TURFWRIGHT_APP_DIR, TURFWRIGHT_GAME_DIR and TURFWRIGHT_SETTINGS point the program at another
// app folder, game folder or settings file; the command line itself is the program's own
// (command_line.h). When the game is not found, the "game not found" window lets the user choose
// its folder before the program gives up.
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/library/library.h"
#include "core/program/app.h"
#include "core/program/edition.h"
#include "core/startup/command_line.h"
#include "core/startup/startup.h"
#include "packages/stb_picture_decoder.h"
#include "platform/host.h"
#include "platform/instance_lock.h"
#include "ui/game_not_found_window.h"
#include "ui/main_window.h"
#include "ui/package_handoff.h"

class QTranslator;

namespace tw::ui {

class ProgressWindow;

struct WindowProgramOptions {
  StartupOptions startup;                             // app and game folder overrides
  std::optional<std::filesystem::path> settingsFile;  // else the default store
  WindowCommand command;                              // what the command line asks for
  MainWindowServices services;                        // handed to the main window
  FolderChooser chooseFolder;  // the game folder (default: the system dialog)

  // TURFWRIGHT_APP_DIR, TURFWRIGHT_GAME_DIR, TURFWRIGHT_SETTINGS.
  static WindowProgramOptions fromEnvironment();
};

// The arguments after the program name, one by one.
std::vector<std::string> programArguments(int argc, const char* const* argv);

class WindowProgram {
 public:
  WindowProgram(Host& host, const EditionProfile& edition);
  ~WindowProgram();
  WindowProgram(const WindowProgram&) = delete;
  WindowProgram& operator=(const WindowProgram&) = delete;

  // Runs start-up. True when the main window is shown: the caller then runs the event loop
  // until it closes. False when the program ends here (whatever happened has been shown).
  bool start(const WindowProgramOptions& options);

  App* app() const { return app_.get(); }
  MainWindow* mainWindow() const { return window_.get(); }

 private:
  // A phase's name in the loaded language (the name itself when the file has no text for it).
  QString phaseText(const std::string& phase) const;
  // A package handed over by a second start ("Open with"): added as the Add button adds, once
  // the window is no longer busy.
  void takeHandedPackage(const std::filesystem::path& package);

  Host& host_;
  const EditionProfile& edition_;
  StbPictureDecoder decoder_;
  std::unique_ptr<App> app_;
  std::unique_ptr<QTranslator> qtTexts_;
  std::optional<FileLock> instanceLock_;
  std::unique_ptr<ProgressWindow> addProgress_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<PackageHandoffServer> handoff_;
};

// main() of a window program: QApplication, the message-box host, start-up, the event loop.
int runWindowProgram(int argc, char** argv, const EditionProfile& edition);

}  // namespace tw::ui
