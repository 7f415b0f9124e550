#pragma once
// The steps of start-up that follow runStartup and come before any window: the library scan, a
// package path on the command line, the uninstall, the missing game and the second instance, and
// last, before the main window shows the game, the base package installed on a fresh game
// (base_install.h). The window programs show their main window when this says so; everything
// else ends the program.
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "core/library/library.h"
#include "core/program/app.h"
#include "core/startup/command_line.h"
#include "core/use_cases/use_case.h"
#include "packages/picture_decoder.h"
#include "platform/instance_lock.h"

namespace tw {

enum class MainOutcome {
  ShowMainWindow,  // the game is installed and this is the only instance
  End,             // the program ends now (what happened has been shown)
};

struct MainStepsOptions {
  const PictureDecoder* decoder = nullptr;  // checks the library's preview pictures
  AddProgress addProgress;                  // the progress window of a command-line add
  RandomFraction random;                    // library name prefixes (default: the system's)
  // When the game was not found (and the command line asks for nothing else): lets the user
  // choose its folder; the folder returned has been checked and remembered. Without it, or when
  // it returns nullopt, "ERR_NOTINSTALLED" ends the program.
  std::function<std::optional<std::filesystem::path>(App&)> chooseGameFolder;
  // An uninstall finding the game folder not writable may offer this (OperationSink).
  std::function<void()> restartElevated;
  // Follows the way out of an operation cut off last time (the window programs show their
  // progress window with the phases, as for an installation).
  OperationSink recovery;
};

// commandLine: the program's arguments as one text. On ShowMainWindow, instanceLock holds the
// single-instance lock, to be kept for the program's lifetime, and app holds the game folder's
// lock (holdGameLock) for as long as it lives.
MainOutcome runMainSteps(App& app, const WindowCommand& command,
                         std::optional<FileLock>& instanceLock,
                         const MainStepsOptions& options = {});
// The same for the whole command line as one text (parseWindowCommandLine).
MainOutcome runMainSteps(App& app, std::string_view commandLine,
                         std::optional<FileLock>& instanceLock,
                         const MainStepsOptions& options = {});

}  // namespace tw
