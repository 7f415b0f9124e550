#include "core/uninstall_stadium.h"

#include "platform/file_io.h"

namespace tw {

UseCaseResult<UninstallResult> UninstallStadium(App& app) {
  UseCaseResult<UninstallResult> out;
  if (!RequireGame(app)) {
    out.status = UseCaseStatus::NoGame;
    return out;
  }
  out.detail = Uninstall(app);
  if (out.detail == UninstallResult::Done) {
    app.CurrentStadium = nullptr;
  } else {
    out.status = UseCaseStatus::Failed;
    out.error = fs::lastError();
  }
  return out;
}

}  // namespace tw
