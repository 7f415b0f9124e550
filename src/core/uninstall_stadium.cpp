#include "core/uninstall_stadium.h"

namespace tw {

UseCaseResult<UninstallResult> uninstallStadium(App& app) {
  if (!requireGame(app)) return refused<UninstallResult>(UseCaseStatus::NoGame);
  const UninstallResult result = Uninstall(app);
  if (result == UninstallResult::Done) app.library.CurrentStadium = nullptr;
  return ended(result, result == UninstallResult::Done);
}

}  // namespace tw
