#include "core/main_steps.h"

#include "core/game_session.h"
#include "core/recover_operation.h"
#include "core/uninstall_stadium.h"

namespace tw {

namespace {

// The steps of start-up that need the game: an interrupted run is mended first, then the library
// scan may install the base package. False when the program must end.
bool openGame(App& app, const MainStepsOptions& options, bool scan) {
  openGameFiles(app);
  (void)recoverOperation(app, std::nullopt, options.recovery);  // shown; start-up goes on
  return !scan || ScanLibrary(app, false, options.decoder) != ScanResult::NoBasePackage;
}

}  // namespace

MainOutcome runMainSteps(App& app, const WindowCommand& command,
                         std::optional<FileLock>& instanceLock, const MainStepsOptions& options) {
  openGameFiles(app);
  bool gameMissing = app.paths.GamePath.empty();
  // An installation or uninstall cut off last time is finished or undone before anything else
  // looks at the game (the library scan may install the base package).
  if (!gameMissing) (void)recoverOperation(app, std::nullopt, options.recovery);  // shown
  if (ScanLibrary(app, gameMissing, options.decoder) == ScanResult::NoBasePackage)
    return MainOutcome::End;
  if (command.kind == WindowCommand::Kind::Package) {
    addPackageFromCommandLine(app, command.package, options.addProgress, options.random);
    return MainOutcome::End;
  }

  const bool uninstall = command.kind == WindowCommand::Kind::Uninstall;
  if (gameMissing && !uninstall && options.chooseGameFolder) {
    if (std::optional<std::filesystem::path> chosen = options.chooseGameFolder(app)) {
      app.paths.GamePath = *chosen;
      if (!openGame(app, options, true)) return MainOutcome::End;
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
  return MainOutcome::ShowMainWindow;
}

MainOutcome runMainSteps(App& app, std::string_view commandLine,
                         std::optional<FileLock>& instanceLock, const MainStepsOptions& options) {
  return runMainSteps(app, parseWindowCommandLine(commandLine), instanceLock, options);
}

}  // namespace tw
