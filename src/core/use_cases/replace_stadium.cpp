#include "core/use_cases/replace_stadium.h"

#include "core/inspection/plan.h"
#include "core/inspection/verify.h"
#include "core/operations/base_install.h"
#include "core/operations/operation_log.h"
#include "core/use_cases/writable_game.h"

namespace tw {

namespace {

const char* installResultText(InstallResult result) {
  switch (result) {
    case InstallResult::Done:
      return "done";
    case InstallResult::Busy:
      return "refused: another program is changing the game";
    case InstallResult::RestoreFailed:
      return "failed: the previous backup could not be put back whole";
    case InstallResult::DataUnreadable:
      return "failed: the package's data cannot be read";
    case InstallResult::BackupUnsaved:
      return "failed: the backup could not be saved";
    case InstallResult::RecordUnsaved:
      return "failed: the record of the operation could not be written";
    case InstallResult::BackupUnreadable:
      return "refused: the backup cannot be read whole";
    case InstallResult::BackupMissing:
      return "refused: the backup is missing";
    case InstallResult::WriteFailed:
      return "failed: the stadium could not be written whole";
    case InstallResult::IndexUnreadable:
      return "refused: the FAT index cannot be read";
    case InstallResult::Refused:
      return "refused: the check before the first change found what it could not get past";
  }
  return "?";
}

}  // namespace

UseCaseResult<InstallResult> replaceStadium(App& app, const StadiumEntryRef& chosen,
                                            const OperationSink& sink) {
  if (!requireGame(app)) return refused<InstallResult>(UseCaseStatus::NoGame);
  if (!requireWritableGame(app, sink))
    return refused<InstallResult>(UseCaseStatus::GameNotWritable);
  // The game reads its files while it runs; with database editing on, it must be closed.
  if (app.preferences.DBEditEnabled && gameIsRunning(app, sink)) {
    app.messenger().show(Icon::Exclamation, Buttons::Ok, "MAIN_GAMERUNNING",
                         {app.language.GameTitle});
    return refused<InstallResult>(UseCaseStatus::GameRunning);
  }
  // Before the first change: what is installed, and the package of the game's own stadium.
  if (prepareBasePackage(app, BaseInstall::Never) != BaseStep::Ready)
    return refused<InstallResult>(UseCaseStatus::Unprepared);
  // Before anything changes: the space it needs, and places something else changed since.
  OperationLog log(app, "install", chosen->Name, sink.logLine);
  // The backup and the package's data are read once, for the plan, the look for drift and the
  // installation.
  const BackupRecord backup = readBackupRecord(app);
  const PackageData package = readPackageData(app.messenger(), *chosen);
  const PlanResult planned = planInstall(app, *chosen, &backup, &package);
  log.plan(planned);
  if (!checkFreeSpace(app, planned)) {
    log.result("refused: not enough free disk space");
    return refused<InstallResult>(UseCaseStatus::NoSpace);
  }
  if (!confirmRestoreOverDrift(app, &backup)) {
    log.result("refused: places changed by something else would be overwritten");
    return refused<InstallResult>(UseCaseStatus::Declined);
  }
  if (sink.started) sink.started(app.messenger().text("PROGRESS_REPLACING"));
  const InstallResult result =
      InstallStadium(app, *chosen, sink.progress, sink.phaseProgress, &backup, &package);
  if (sink.finished) sink.finished();
  log.result(installResultText(result));
  log.check(app, planned);
  if (result == InstallResult::Done) app.library.CurrentStadium = chosen;
  return ended(result, result == InstallResult::Done);
}

}  // namespace tw
