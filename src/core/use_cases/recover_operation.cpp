#include "core/use_cases/recover_operation.h"

#include "core/inspection/plan.h"
#include "core/operations/operation_log.h"
#include "core/operations/recovery.h"
#include "platform/file_io.h"

namespace tw {

namespace {

const char* recoverResultText(RecoverResult result) {
  switch (result) {
    case RecoverResult::Done:
      return "done";
    case RecoverResult::Failed:
      return "failed: the record stays for another try";
    case RecoverResult::NoSpace:
      return "refused: not enough free disk space";
  }
  return "?";
}

// What the way out writes: finishing an installation runs it again (the backup's content put back,
// then the package written), restoring one installs the stadium before it again; every other way
// out puts the game's own content back.
PlanResult planRecovery(App& app, const PendingOperation& op, RecoverChoice choice) {
  if (choice == RecoverChoice::Finish && op.kind == PendingKind::Install) {
    StadiumEntryRef entry = findInterruptedStadium(app, op);
    if (!entry) return PlanResult{std::nullopt, "the stadium's package is not found", {}};
    return planInstall(app, *entry);
  }
  if (choice == RecoverChoice::Restore)
    if (StadiumEntryRef previous = findPreviousStadium(app, op)) return planInstall(app, *previous);
  return planUninstall(app);
}

// The way out, checked and logged like the operations it finishes or undoes: the space it needs
// first, then the work with the sink's progress, then the result.
// Places are not compared with what was installed (no drift question, unlike install and
// uninstall): the operation was cut off in the middle, so a place may hold half of what it was
// writing, which would look like content something else put there.
RecoverResult runRecovery(App& app, const PendingOperation& op, RecoverChoice choice,
                          const OperationSink& sink) {
  OperationLog log(app, choice == RecoverChoice::Finish ? "recover-finish" : "recover-restore",
                   op.Name, sink.logLine);
  log.line("cut off: " + std::string(pendingKindName(op.kind)) + ", while " +
           std::string(pendingPhaseName(op.phase)));
  const PlanResult planned = planRecovery(app, op, choice);
  log.plan(planned);
  if (!checkFreeSpace(app, planned)) {
    log.result(recoverResultText(RecoverResult::NoSpace));
    return RecoverResult::NoSpace;
  }
  if (sink.started) sink.started(app.messenger().text("PROGRESS_RECOVERING"));
  const RecoverResult result =
      finishInterrupted(app, op, choice, RecoverProgress{sink.progress, sink.phaseProgress});
  if (sink.finished) sink.finished();
  log.result(recoverResultText(result));
  // The sizes found afterwards are not read back, unlike install and uninstall: the record is
  // gone by then, so nothing would clean up after a failure while the archives are read again
  // (the crash sweep of cut recoveries found a working copy left beside an archive that way).
  return result;
}

void showOutcome(App& app, RecoverResult result) {
  if (result == RecoverResult::Done)
    app.messenger().show(Icon::Information, Buttons::Ok, "RECOVER_DONE");
  else
    app.messenger().show(Icon::Exclamation, Buttons::Ok, "RECOVER_FAILED", {app.language.AppTitle});
}

}  // namespace

std::optional<RecoverResult> recoverAtStartup(App& app, const OperationSink& sink) {
  if (app.paths.GamePath.empty()) return std::nullopt;
  auto op = checkInterruptedOperation(app);
  if (!op) return std::nullopt;
  if (op->unread) {
    // Nothing to ask about: what was under way is not known this time.
    (void)finishInterrupted(app, *op, RecoverChoice::Restore);
    app.messenger().show(Icon::Exclamation, Buttons::Ok, "RECOVER_FAILED", {app.language.AppTitle});
    return RecoverResult::Failed;
  }
  const Answer answer = app.messenger().show(Icon::Question, Buttons::YesNo, "RECOVER_FOUND",
                                             {app.language.AppTitle, op->Name});
  const RecoverChoice choice =
      answer == Answer::Yes ? RecoverChoice::Finish : RecoverChoice::Restore;
  const RecoverResult result = runRecovery(app, *op, choice, sink);
  showOutcome(app, result);
  return result;
}

UseCaseResult<std::optional<RecoverResult>> recoverOperation(App& app,
                                                             std::optional<RecoverChoice> choice,
                                                             const OperationSink& sink) {
  using Detail = std::optional<RecoverResult>;
  if (!requireGame(app)) return refused<Detail>(UseCaseStatus::NoGame);
  fs::clearLastError();
  Detail detail;
  if (!choice) {
    detail = recoverAtStartup(app, sink);
  } else if (auto op = checkInterruptedOperation(app)) {
    detail =
        op->unread ? finishInterrupted(app, *op, *choice) : runRecovery(app, *op, *choice, sink);
    showOutcome(app, *detail);
  }
  if (detail == RecoverResult::NoSpace) {
    UseCaseResult<Detail> out = refused<Detail>(UseCaseStatus::NoSpace);
    out.detail = detail;
    return out;
  }
  const bool done = !detail || *detail == RecoverResult::Done;
  return ended(detail, done);
}

}  // namespace tw
