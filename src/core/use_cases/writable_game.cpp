#include "core/use_cases/writable_game.h"

#include <utility>

#include "platform/elevation.h"
#include "platform/game_path.h"

namespace tw {
namespace {

bool folderWritable(const App& app, const std::filesystem::path& folder) {
  return app.system.folderWritable ? app.system.folderWritable(folder) : canCreateFilesIn(folder);
}

bool restartElevatedPossible(const App& app) {
  return app.system.canRestartElevated ? app.system.canRestartElevated() : canRestartElevated();
}

}  // namespace

bool requireWritableGame(App& app, const OperationSink& sink) {
  // The folders an installation or uninstall creates files in (written beside, then renamed over).
  // The data folder as the game finds it: "DATA" in a game laid out in upper case.
  const std::filesystem::path game = app.paths.GamePath;
  const std::filesystem::path data = resolveGamePath(game, "data").value_or(game / "data");
  for (const std::filesystem::path& folder : {game, data}) {
    if (folderWritable(app, folder)) continue;
    app.messenger().show(Icon::Stop, Buttons::Ok, "ERR_GAMENOTWRITABLE", {folder.string()});
    if (sink.restartElevated && restartElevatedPossible(app) &&
        app.messenger().show(Icon::Question, Buttons::YesNo, "ASK_ELEVATE") == Answer::Yes)
      sink.restartElevated();
    return false;
  }
  return true;
}

}  // namespace tw
