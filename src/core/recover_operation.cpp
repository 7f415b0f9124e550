#include "core/recover_operation.h"

#include "core/recovery.h"
#include "platform/file_io.h"

namespace tw {

std::optional<RecoverResult> RecoverAtStartup(App& app) {
  if (app.GamePath.empty()) return std::nullopt;
  auto op = CheckInterruptedOperation(app);
  if (!op) return std::nullopt;
  if (op->Unread) {
    // Nothing to ask about: what was under way is not known this time.
    (void)FinishInterrupted(app, *op, RecoverChoice::Restore);
    app.messenger().show(Icon::Exclamation, Buttons::Ok, "RECOVER_FAILED", {app.AppTitle});
    return RecoverResult::Failed;
  }
  const Answer answer = app.messenger().show(Icon::Question, Buttons::YesNo, "RECOVER_FOUND",
                                             {app.AppTitle, op->Name});
  const RecoverChoice choice =
      answer == Answer::Yes ? RecoverChoice::Finish : RecoverChoice::Restore;
  const RecoverResult result = FinishInterrupted(app, *op, choice);
  if (result == RecoverResult::Done)
    app.messenger().show(Icon::Information, Buttons::Ok, "RECOVER_DONE");
  else
    app.messenger().show(Icon::Exclamation, Buttons::Ok, "RECOVER_FAILED", {app.AppTitle});
  return result;
}

UseCaseResult<std::optional<RecoverResult>> RecoverOperation(App& app,
                                                             std::optional<RecoverChoice> choice) {
  UseCaseResult<std::optional<RecoverResult>> out;
  if (!RequireGame(app)) {
    out.status = UseCaseStatus::NoGame;
    return out;
  }
  fs::clearLastError();
  if (!choice) {
    out.detail = RecoverAtStartup(app);
  } else if (auto op = CheckInterruptedOperation(app)) {
    out.detail = FinishInterrupted(app, *op, *choice);
    if (*out.detail == RecoverResult::Done)
      app.messenger().show(Icon::Information, Buttons::Ok, "RECOVER_DONE");
    else
      app.messenger().show(Icon::Exclamation, Buttons::Ok, "RECOVER_FAILED", {app.AppTitle});
  }
  if (out.detail && *out.detail != RecoverResult::Done) {
    out.status = UseCaseStatus::Failed;
    out.error = fs::lastError();
  }
  return out;
}

}  // namespace tw
