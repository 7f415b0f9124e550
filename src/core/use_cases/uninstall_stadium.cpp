#include "core/use_cases/uninstall_stadium.h"

#include "core/inspection/plan.h"
#include "core/inspection/verify.h"
#include "core/operations/base_install.h"
#include "core/operations/operation_log.h"
#include "core/use_cases/writable_game.h"

namespace tw {

UseCaseResult<UninstallResult> uninstallStadium(App& app, const OperationSink& sink) {
  if (!requireGame(app)) return refused<UninstallResult>(UseCaseStatus::NoGame);
  if (!requireWritableGame(app, sink))
    return refused<UninstallResult>(UseCaseStatus::GameNotWritable);
  // Before the first change: what is installed, and the package of the game's own stadium, whose
  // name and properties go back into the databases.
  if (prepareBasePackage(app, BaseInstall::Never) != BaseStep::Ready)
    return refused<UninstallResult>(UseCaseStatus::Unprepared);
  // Before anything changes: the space it needs, and places something else changed since.
  const std::string removed =
      app.library.CurrentStadium ? app.library.CurrentStadium->Name : std::string();
  OperationLog log(app, "uninstall", removed, sink.logLine);
  // The backup is read once, for the plan, the look for drift and the uninstall.
  const BackupRecord backup = readBackupRecord(app);
  const PlanResult planned = planUninstall(app, &backup);
  log.plan(planned);
  if (!checkFreeSpace(app, planned)) {
    log.result("refused: not enough free disk space");
    return refused<UninstallResult>(UseCaseStatus::NoSpace);
  }
  if (!confirmRestoreOverDrift(app, &backup)) {
    log.result("refused: places changed by something else would be overwritten");
    return refused<UninstallResult>(UseCaseStatus::Declined);
  }
  if (sink.started) sink.started(app.messenger().text("PROGRESS_UNINSTALLING"));
  const UninstallResult result = Uninstall(app, sink.phaseProgress, &backup);
  if (sink.finished) sink.finished();
  log.result(result == UninstallResult::Done   ? "done"
             : result == UninstallResult::Busy ? "refused: another program is changing the game"
                                               : "failed: the game's own content is not all back");
  log.check(app, planned);
  if (result == UninstallResult::Done) app.library.CurrentStadium = nullptr;
  return ended(result, result == UninstallResult::Done);
}

}  // namespace tw
