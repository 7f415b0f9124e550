/*
 * Runs the uninstall only on a known, writable game and reports its result as that of a use case.
 */
#include "core/uninstall_stadium.h"

#include "core/writable_game.h"

namespace tw {

UseCaseResult<UninstallResult> uninstallStadium(App& app, const OperationSink& sink) {
  if (!requireGame(app)) return refused<UninstallResult>(UseCaseStatus::NoGame);
  if (!requireWritableGame(app, sink))
    return refused<UninstallResult>(UseCaseStatus::GameNotWritable);
  const UninstallResult result = Uninstall(app);
  // Cleared only on success; after Busy or Failed the entry still names the stadium.
  if (result == UninstallResult::Done) app.library.CurrentStadium = nullptr;
  return ended(result, result == UninstallResult::Done);
}

}  // namespace tw
