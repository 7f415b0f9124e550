#include "core/main_steps.h"

#include "core/game_session.h"
#include "core/operation_record.h"
#include "core/uninstall.h"

namespace tw {

MainOutcome RunMainSteps(App& app, std::string_view commandLine, std::optional<FileLock>& instanceLock,
                         const MainStepsOptions& options) {
  OpenGameFiles(app);
  const bool gameMissing = app.GamePath.empty();
  // An installation or uninstall cut off last time is finished or undone before anything else
  // looks at the game (the library scan may install the base package).
  if (!gameMissing) RecoverAtStartup(app);
  if (ScanLibrary(app, gameMissing, options.decoder) == ScanResult::NoBasePackage) return MainOutcome::End;
  if (InstallFromCommandLine(app, commandLine, options.addProgress, options.random)) return MainOutcome::End;

  const bool uninstall = IsUninstallCommandLine(commandLine);
  if (gameMissing) {
    if (!uninstall)
      app.messenger().show(Icon::Stop, Buttons::Ok, "ERR_NOTINSTALLED", {app.GameTitle});
    return MainOutcome::End;
  }
  if (uninstall) {
    Uninstall(app);
    return MainOutcome::End;
  }
  instanceLock = AcquireInstanceLock(app.Edition().Name);
  if (!instanceLock) {
    app.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_RUNNING", {app.AppTitle});
    return MainOutcome::End;
  }
  return MainOutcome::ShowMainWindow;
}

}  // namespace tw
