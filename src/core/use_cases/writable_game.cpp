#include "core/use_cases/writable_game.h"

#include <utility>

#include "platform/elevation.h"
#include "platform/game_path.h"

namespace tw {
namespace {

FolderWritableQuery& folderWritableQuery() {
  static FolderWritableQuery query;
  return query;
}

std::function<bool()>& canRestartElevatedQuery() {
  static std::function<bool()> query;
  return query;
}

bool folderWritable(const std::filesystem::path& folder) {
  return folderWritableQuery() ? folderWritableQuery()(folder) : canCreateFilesIn(folder);
}

bool restartElevatedPossible() {
  return canRestartElevatedQuery() ? canRestartElevatedQuery()() : canRestartElevated();
}

}  // namespace

void setFolderWritableQuery(FolderWritableQuery query) {
  folderWritableQuery() = std::move(query);
}

void setCanRestartElevatedQuery(std::function<bool()> query) {
  canRestartElevatedQuery() = std::move(query);
}

bool requireWritableGame(App& app, const OperationSink& sink) {
  // The folders an installation or uninstall creates files in (written beside, then renamed over).
  // The data folder as the game finds it: "DATA" in a game laid out in upper case.
  const std::filesystem::path game = app.paths.GamePath;
  const std::filesystem::path data = resolveGamePath(game, "data").value_or(game / "data");
  for (const std::filesystem::path& folder : {game, data}) {
    if (folderWritable(folder)) continue;
    app.messenger().show(Icon::Stop, Buttons::Ok, "ERR_GAMENOTWRITABLE", {folder.string()});
    if (sink.restartElevated && restartElevatedPossible() &&
        app.messenger().show(Icon::Question, Buttons::YesNo, "ASK_ELEVATE") == Answer::Yes)
      sink.restartElevated();
    return false;
  }
  return true;
}

}  // namespace tw
