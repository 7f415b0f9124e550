#include "core/uninstall_stadium.h"

namespace tw {

UseCaseResult<UninstallResult> UninstallStadium(App& app) {
  if (!RequireGame(app)) return Refused<UninstallResult>(UseCaseStatus::NoGame);
  const UninstallResult result = Uninstall(app);
  if (result == UninstallResult::Done) app.library.CurrentStadium = nullptr;
  return Ended(result, result == UninstallResult::Done);
}

}  // namespace tw
