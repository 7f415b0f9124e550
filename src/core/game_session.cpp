#include "core/game_session.h"

#include "archives/big_collection.h"
#include "archives/fat.h"
#include "platform/game_path.h"

namespace tw {

namespace {

void createBigs(App& app) {
  if (!app.TheBigs) app.TheBigs = std::make_shared<CBigCollection>(app.messenger());
}

void loadFat(App& app) {
  if (app.TheFat || app.GamePath.empty()) return;
  auto fat = std::make_shared<CFat>(app.messenger());
  auto path = resolveGamePath(app.GamePath, "data\\fifa.fat");
  if (path) fat->LoadFile(*path);
  app.TheFat = std::move(fat);
}

}  // namespace

StartupHooks GameFileHooks() { return StartupHooks{createBigs, loadFat}; }

void OpenGameFiles(App& app) {
  createBigs(app);
  loadFat(app);
}

std::optional<FileLock> LockOperation(App& app) {
  auto lock = AcquireOperationLock(app.AppPath);
  if (!lock) app.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_RUNNING", {app.AppTitle});
  return lock;
}

}  // namespace tw
