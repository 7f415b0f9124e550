#include "core/replace_stadium.h"

namespace tw {

UseCaseResult<InstallResult> replaceStadium(App& app, const StadiumEntryRef& chosen,
                                            const OperationSink& sink) {
  if (!requireGame(app)) return refused<InstallResult>(UseCaseStatus::NoGame);
  // The game reads its files while it runs; with database editing on, it must be closed.
  if (app.DBEditEnabled && gameIsRunning(app, sink)) {
    app.messenger().show(Icon::Exclamation, Buttons::Ok, "MAIN_GAMERUNNING", {app.GameTitle});
    return refused<InstallResult>(UseCaseStatus::GameRunning);
  }
  if (sink.started) sink.started(app.messenger().text("PROGRESS_REPLACING"));
  const InstallResult result = InstallStadium(app, *chosen, sink.progress, sink.phaseProgress);
  if (sink.finished) sink.finished();
  if (result == InstallResult::Done) app.library.CurrentStadium = chosen;
  return ended(result, result == InstallResult::Done);
}

}  // namespace tw
