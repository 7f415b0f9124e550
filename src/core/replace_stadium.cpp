#include "core/replace_stadium.h"

#include "platform/file_io.h"

namespace tw {

UseCaseResult<InstallResult> ReplaceStadium(App& app, const StadiumEntryRef& chosen,
                                            const OperationSink& sink) {
  UseCaseResult<InstallResult> out;
  if (!RequireGame(app)) {
    out.status = UseCaseStatus::NoGame;
    return out;
  }
  // The game reads its files while it runs; with database editing on, it must be closed.
  if (app.DBEditEnabled && GameIsRunning(app, sink)) {
    app.messenger().show(Icon::Exclamation, Buttons::Ok, "MAIN_GAMERUNNING", {app.GameTitle});
    out.status = UseCaseStatus::GameRunning;
    return out;
  }
  if (sink.started) sink.started(app.messenger().text("PROGRESS_REPLACING"));
  out.detail = InstallStadium(app, *chosen, sink.progress);
  if (sink.finished) sink.finished();
  if (out.detail == InstallResult::Done) {
    app.CurrentStadium = chosen;
  } else {
    out.status = UseCaseStatus::Failed;
    out.error = fs::lastError();
  }
  return out;
}

}  // namespace tw
