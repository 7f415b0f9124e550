/*
 * Leads the user out of an operation that was cut off: checkInterruptedOperation finds it,
 * finishInterrupted carries out the way out, and the outcome is shown. recoverOperation first
 * checks for a game, then uses the caller's choice or leaves the question to recoverAtStartup,
 * which shows its own messages.
 */
#include "core/recover_operation.h"

#include "core/recovery.h"
#include "platform/file_io.h"

namespace tw {

std::optional<RecoverResult> recoverAtStartup(App& app) {
  if (app.paths.GamePath.empty()) return std::nullopt;
  auto op = checkInterruptedOperation(app);
  if (!op) return std::nullopt;
  // finishInterrupted touches nothing for an unread record, so the Restore passed here is not
  // carried out and the record stays for another start.
  if (op->unread) {
    // Nothing to ask about: what was under way is not known this time.
    (void)finishInterrupted(app, *op, RecoverChoice::Restore);
    app.messenger().show(Icon::Exclamation, Buttons::Ok, "RECOVER_FAILED", {app.language.AppTitle});
    return RecoverResult::Failed;
  }
  const Answer answer = app.messenger().show(Icon::Question, Buttons::YesNo, "RECOVER_FOUND",
                                             {app.language.AppTitle, op->Name});
  // Any answer other than Yes restores.
  const RecoverChoice choice =
      answer == Answer::Yes ? RecoverChoice::Finish : RecoverChoice::Restore;
  const RecoverResult result = finishInterrupted(app, *op, choice);
  // NoSpace gets the same closing message as Failed, but the caller still receives the exact
  // result.
  if (result == RecoverResult::Done)
    app.messenger().show(Icon::Information, Buttons::Ok, "RECOVER_DONE");
  else
    app.messenger().show(Icon::Exclamation, Buttons::Ok, "RECOVER_FAILED", {app.language.AppTitle});
  return result;
}

UseCaseResult<std::optional<RecoverResult>> recoverOperation(App& app,
                                                             std::optional<RecoverChoice> choice) {
  using Detail = std::optional<RecoverResult>;
  if (!requireGame(app)) return refused<Detail>(UseCaseStatus::NoGame);
  // Cleared first, so a file error found afterwards comes from this recovery and not from earlier
  // work.
  fs::clearLastError();
  Detail detail;
  if (!choice) {
    detail = recoverAtStartup(app);
  } else if (auto op = checkInterruptedOperation(app)) {
    detail = finishInterrupted(app, *op, *choice);
    if (*detail == RecoverResult::Done)
      app.messenger().show(Icon::Information, Buttons::Ok, "RECOVER_DONE");
    else
      app.messenger().show(Icon::Exclamation, Buttons::Ok, "RECOVER_FAILED",
                           {app.language.AppTitle});
  }
  // An empty detail means that no record was found, which counts as success; Failed and NoSpace do
  // not.
  const bool done = !detail || *detail == RecoverResult::Done;
  return ended(detail, done);
}

}  // namespace tw
