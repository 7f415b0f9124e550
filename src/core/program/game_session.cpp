/*
 * Keeps the game's archive set and FAT index in app.game and decides whether this program may
 * change the game now. lockOperation takes the app folder's lock first and the game folder's
 * second, and hands both to an OperationLock that lives as long as the operation.
 * operationLockDepth counts the live locks, so a nested call gets one that carries nothing, and
 * heldGameLock stands in for the game folder's lock when holdGameLock took it earlier. Failures to
 * lock, close or save are shown here, so a caller only tests the result.
 */
#include "core/program/game_session.h"

#include "archives/big_collection.h"
#include "archives/fat.h"
#include "core/program/file_messages.h"
#include "platform/file_io.h"
#include "platform/game_path.h"

namespace tw {

void createGameBigs(App& app) {
  if (!app.game.TheBigs) app.game.TheBigs = std::make_shared<CBigCollection>();
}

void loadGameFat(App& app) {
  if (app.game.TheFat || app.paths.GamePath.empty()) return;
  auto fat = std::make_shared<CFat>();
  auto path = resolveGamePath(app.paths.GamePath, "data\\fifa.fat");
  // Read quietly: what only looks at the game never needs the index, and what changes it reads
  // it again and says why it cannot (install's indexReadable, the uninstall).
  if (path) (void)fat->LoadFile(*path);
  // Stored whether or not the file was found and loaded, so a non-null TheFat does not prove that
  // the index has content. It also means that later calls do not try the load again.
  app.game.TheFat = std::move(fat);
}

void openGameFiles(App& app) {
  createGameBigs(app);
  loadGameFat(app);
}

bool closeGameArchives(App& app) {
  if (!app.game.TheBigs) return true;
  const BigCloseResult closed = app.game.TheBigs->CloseAll();
  showArchiveCloseErrors(app.messenger(), closed);
  return bool(closed);
}

bool saveGameIndex(App& app) {
  if (!app.game.TheFat) return true;
  const FatStatus saved = app.game.TheFat->SaveFile();
  if (!saved) showIndexSaveError(app.messenger(), saved.error());
  return bool(saved);
}

OperationLock::OperationLock(App& app, std::optional<FileLock> appLock,
                             std::optional<GameFolderLock> gameLock)
    : app_(&app), appLock_(std::move(appLock)), gameLock_(std::move(gameLock)) {
  // Nested locks count too, to match the destructor: 1 for the outer lock, 2 while a nested one
  // lives, then 1 again.
  ++app_->game.operationLockDepth;
}

OperationLock::OperationLock(OperationLock&& other) noexcept
    : app_(other.app_), appLock_(std::move(other.appLock_)), gameLock_(std::move(other.gameLock_)) {
  // A null app_ makes the moved-from object's destructor skip the count, so a lock lowers the
  // depth once however often it is moved.
  other.app_ = nullptr;
}

OperationLock::~OperationLock() {
  // The members are destroyed after this body in reverse order, so the depth falls first, then the
  // game folder's lock goes, then the app folder's.
  if (app_) --app_->game.operationLockDepth;
}

namespace {

// Whether the lock the program state holds is the lock of the game it works on now.
bool holdsLockOfGame(const App& app) {
  // The folders are compared so that a lock kept on a folder other than the present GamePath does
  // not pass for this game's.
  return app.game.heldGameLock && app.game.heldGameLock->folder() == app.paths.GamePath;
}

}  // namespace

std::optional<OperationLock> lockOperation(App& app) {
  // The outer OperationLock owns the real locks, so it must outlive this empty one.
  if (app.game.operationLockDepth > 0) return OperationLock(app, std::nullopt, std::nullopt);
  FileLockAttempt appLock = attemptOperationLock(app.paths.AppPath);
  if (!appLock.lock) {
    if (appLock.openError) {
      const Error& error = *appLock.openError;
      const std::string cause =
          app.messenger().text(causeKey(error.cause()), {std::to_string(error.code)});
      app.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_APPFOLDERREADONLY",
                           {app.paths.AppPath.string(), cause});
    } else {
      app.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_RUNNING", {app.language.AppTitle});
    }
    return std::nullopt;
  }
  std::optional<GameFolderLock> gameLock;
  // gameLock stays empty when there is no game folder or heldGameLock already covers it; the
  // operation then runs under the app folder's lock and the one held.
  if (!app.paths.GamePath.empty() && !holdsLockOfGame(app)) {
    GameFolderLockAttempt attempt = GameFolderLock::tryAcquire(app.paths.GamePath);
    // A game folder that cannot be opened is not there: the operation finds that out itself.
    if (attempt.held) {
      showGameLockHolder(app);
      return std::nullopt;
    }
    gameLock = std::move(attempt.lock);
  }
  return OperationLock(app, std::move(appLock.lock), std::move(gameLock));
}

bool holdGameLock(App& app) {
  if (app.paths.GamePath.empty() || holdsLockOfGame(app)) return true;
  // A lock on another folder is let go before the new one is tried, so after a refusal the program
  // state holds no game lock at all.
  releaseGameLock(app);
  GameFolderLockAttempt attempt = GameFolderLock::tryAcquire(app.paths.GamePath);
  if (attempt.held) {
    showGameLockHolder(app);
    return false;
  }
  // An attempt can be neither held nor locked. The result is then still true with heldGameLock
  // null, so true alone does not prove that a lock exists.
  if (attempt.lock)
    app.game.heldGameLock = std::make_shared<GameFolderLock>(std::move(*attempt.lock));
  return true;
}

void releaseGameLock(App& app) {
  app.game.heldGameLock.reset();
}

void showGameLockHolder(App& app) {
  const std::string folder = app.paths.GamePath.string();
  // The holder is looked up apart from the attempt that failed; without an answer, the message can
  // name only the folder.
  const std::optional<GameLockHolder> holder = gameFolderLockHolder(app.paths.GamePath);
  Messenger& messenger = app.messenger();
  if (!holder) {
    messenger.show(Icon::Exclamation, Buttons::Ok, "ERR_GAMELOCKED", {folder});
    return;
  }
  const std::string process = std::to_string(holder->processId);
  switch (holder->kind()) {
    case GameLockHolder::Kind::CommandLine:
      messenger.show(Icon::Exclamation, Buttons::Ok, "ERR_GAMELOCKED_COMMAND", {folder, process});
      return;
    case GameLockHolder::Kind::WindowProgram:
      messenger.show(Icon::Exclamation, Buttons::Ok, "ERR_GAMELOCKED_WINDOW", {folder, process});
      return;
    case GameLockHolder::Kind::Other:
      break;
  }
  messenger.show(Icon::Exclamation, Buttons::Ok, "ERR_GAMELOCKED_OTHER",
                 {folder, process, holder->program});
}

void reportFileCause(App& app, const std::optional<Error>& error) {
  if (!error) return;
  const ErrorCause cause = error->cause();
  // The cause becomes a text of its own first, with the error code filled in, and that text is
  // then an argument of ERR_CAUSE.
  const std::string words = app.messenger().text(causeKey(cause), {std::to_string(error->code)});
  app.messenger().show(Icon::Stop, Buttons::Ok, "ERR_CAUSE", {words, error->path.string()});
}

uint64_t gameIndexFileSize(const App& app) {
  auto fat = resolveGamePath(app.paths.GamePath, "data\\fifa.fat");
  return fat ? fs::fileSize(*fat).value_or(0) : 0;
}

}  // namespace tw
