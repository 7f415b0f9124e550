#include "core/recover_operation.h"

#include "platform/file_io.h"

namespace tw {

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
