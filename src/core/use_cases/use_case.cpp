/*
 * Gives the use cases their shared checks, whether the game is installed and whether it runs now,
 * and passes on the file layer's last error for failed results.
 */
#include "core/use_cases/use_case.h"

#include "platform/file_io.h"
#include "platform/game_running.h"

namespace tw {

std::optional<Error> lastFileError() {
  return fs::lastError();
}

bool requireGame(App& app) {
  if (!app.paths.GamePath.empty()) return true;
  app.messenger().show(Icon::Stop, Buttons::Ok, "ERR_NOTINSTALLED", {app.language.GameTitle});
  return false;
}

bool gameIsRunning(const App& app, const OperationSink& sink) {
  if (sink.gameRunning) return sink.gameRunning();
  return isGameRunning(app.edition().GameExeName, app.edition().GameWindowTitle);
}

}  // namespace tw
