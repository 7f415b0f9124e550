/*
 * Fills the program state with what an operation on the game needs and guards such operations with
 * locks. createBigs and loadFat each leave an existing object alone, so the start-up hooks and
 * openGameFiles can both run on one state. lockOperation hands out OperationLock objects that
 * share the counter operationLockDepth, by which a nested call knows that the locks are already
 * held.
 */
#include "core/game_session.h"

#include "archives/big_collection.h"
#include "archives/fat.h"
#include "platform/file_io.h"
#include "platform/game_path.h"

namespace tw {

namespace {

void createBigs(App& app) {
  if (!app.game.TheBigs) app.game.TheBigs = std::make_shared<CBigCollection>(app.messenger());
}

void loadFat(App& app) {
  // Without a game folder TheFat stays null, so a later call can still load it once the folder is
  // known.
  if (app.game.TheFat || app.paths.GamePath.empty()) return;
  auto fat = std::make_shared<CFat>(app.messenger());
  auto path = resolveGamePath(app.paths.GamePath, "data\\fifa.fat");
  if (path) fat->LoadFile(*path);
  // Stored even when the path did not resolve or the load failed; from then on the check above
  // ends later calls early.
  app.game.TheFat = std::move(fat);
}

}  // namespace

StartupHooks gameFileHooks() {
  StartupHooks hooks;
  hooks.createBigs = createBigs;
  hooks.loadFat = loadFat;
  return hooks;
}

void openGameFiles(App& app) {
  createBigs(app);
  loadFat(app);
}

OperationLock::OperationLock(App& app, std::optional<FileLock> appLock,
                             std::optional<FileLock> gameLock)
    : app_(&app), appLock_(std::move(appLock)), gameLock_(std::move(gameLock)) {
  // Counted once per live lock; the destructor takes it back.
  ++app_->game.operationLockDepth;
}

OperationLock::OperationLock(OperationLock&& other) noexcept
    : app_(other.app_), appLock_(std::move(other.appLock_)), gameLock_(std::move(other.gameLock_)) {
  // Cleared so that the moved-from object's destructor does not lower the depth a second time.
  other.app_ = nullptr;
}

OperationLock::~OperationLock() {
  if (app_) --app_->game.operationLockDepth;
}

std::optional<OperationLock> lockOperation(App& app) {
  // A nested lock carries no file locks of its own: it relies on the outer one, which must outlive
  // it.
  if (app.game.operationLockDepth > 0) return OperationLock(app, std::nullopt, std::nullopt);
  auto appLock = acquireOperationLock(app.paths.AppPath);
  std::optional<FileLock> gameLock;
  // A game folder that cannot be identified is not there: the operation finds that out itself.
  const bool gameKnown =
      !app.paths.GamePath.empty() && gameFolderLockPath(app.paths.GamePath).has_value();
  // Tried only with the app lock in hand; if it fails, returning releases the app lock too.
  if (appLock && gameKnown) gameLock = acquireGameFolderLock(app.paths.GamePath);
  if (!appLock || (gameKnown && !gameLock)) {
    app.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_RUNNING", {app.language.AppTitle});
    return std::nullopt;
  }
  return OperationLock(app, std::move(appLock), std::move(gameLock));
}

void reportFileCause(App& app) {
  const auto error = fs::lastError();
  if (!error) return;
  const ErrorCause cause = error->cause();
  const std::string words = app.messenger().text(causeKey(cause), {std::to_string(error->code)});
  app.messenger().show(Icon::Stop, Buttons::Ok, "ERR_CAUSE", {words, error->path.string()});
}

uint64_t gameIndexFileSize(const App& app) {
  auto fat = resolveGamePath(app.paths.GamePath, "data\\fifa.fat");
  return fat ? fs::fileSize(*fat).value_or(0) : 0;
}

}  // namespace tw
