#include "core/startup/main_steps.h"

#include "core/operations/base_install.h"
#include "core/program/game_session.h"
#include "core/use_cases/recover_operation.h"
#include "core/use_cases/uninstall_stadium.h"

namespace tw {

namespace {

// The steps of start-up that need the game: an interrupted run is mended first, then the library
// scan.
void openGame(App& app, const MainStepsOptions& options) {
  openGameFiles(app);
  (void)recoverOperation(app, std::nullopt, options.recovery);  // shown; start-up goes on
  ScanLibrary(app, options.decoder);
}

// The window program's step before it shows the game: the base package installed when nothing is
// current, unless the game runs (the first Replace then checks again). A refusal has been shown;
// the window opens all the same, and its commands refuse what they cannot do.
void prepareWindow(App& app, const MainStepsOptions& options) {
  if (gameIsRunning(app, options.recovery)) return;
  (void)prepareBasePackage(app, BaseInstall::WhenNothingCurrent);
}

}  // namespace

MainOutcome runMainSteps(App& app, const WindowCommand& command,
                         std::optional<FileLock>& instanceLock, const MainStepsOptions& options) {
  openGameFiles(app);
  bool gameMissing = app.paths.GamePath.empty();
  // An installation or uninstall cut off last time is finished or undone before anything else
  // looks at the game (the library scan may install the base package).
  if (!gameMissing) (void)recoverOperation(app, std::nullopt, options.recovery);  // shown
  ScanLibrary(app, options.decoder);
  if (command.kind == WindowCommand::Kind::Package) {
    addPackageFromCommandLine(app, command.package, options.addProgress, options.random);
    return MainOutcome::End;
  }

  const bool uninstall = command.kind == WindowCommand::Kind::Uninstall;
  if (gameMissing && !uninstall && options.chooseGameFolder) {
    if (std::optional<std::filesystem::path> chosen = options.chooseGameFolder(app)) {
      app.paths.GamePath = *chosen;
      openGame(app, options);
      gameMissing = false;
    }
  }
  if (gameMissing) {
    if (!uninstall)
      app.messenger().show(Icon::Stop, Buttons::Ok, "ERR_NOTINSTALLED", {app.language.GameTitle});
    return MainOutcome::End;
  }
  if (uninstall) {
    OperationSink sink;
    sink.restartElevated = options.restartElevated;
    (void)uninstallStadium(app, sink);  // what happened has been shown; the program ends either way
    return MainOutcome::End;
  }
  instanceLock = acquireInstanceLock(app.edition().Name);
  if (!instanceLock) {
    app.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_RUNNING", {app.language.AppTitle});
    return MainOutcome::End;
  }
  // The window shows the game's state and acts on it while it is open: nobody else changes that
  // game meanwhile. Other games stay free.
  if (!holdGameLock(app)) {
    instanceLock.reset();
    return MainOutcome::End;
  }
  prepareWindow(app, options);
  return MainOutcome::ShowMainWindow;
}

MainOutcome runMainSteps(App& app, std::string_view commandLine,
                         std::optional<FileLock>& instanceLock, const MainStepsOptions& options) {
  return runMainSteps(app, parseWindowCommandLine(commandLine), instanceLock, options);
}

}  // namespace tw
