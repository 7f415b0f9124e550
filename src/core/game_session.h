#pragma once
// What an installation, an add or an uninstall needs around it: the archive set and the FAT index
// of the program state, and the operation lock that keeps two programs from changing one game
// (and one library and backup) at the same time.
#include <cstdint>
#include <optional>

#include "core/app.h"
#include "core/startup.h"
#include "platform/instance_lock.h"

namespace tw {

// Start-up hooks that create app.game.TheBigs (empty) and app.game.TheFat (loaded from the game's
// "data\fifa.fat"; a failure is reported by the index itself and start-up goes on).
StartupHooks gameFileHooks();
// The same for a program state built without those hooks: creates what is missing.
void openGameFiles(App& app);

// The size of the game's FAT index file on the disk; 0 when there is none. Progress counts the
// index's rewrite by it.
uint64_t gameIndexFileSize(const App& app);

// The exclusive locks on the app folder and on the game folder, held while the caller changes the
// game, the backup or the library. Taken again by the same program state (a recovery running an
// installation), it is simply held once more.
class OperationLock {
 public:
  OperationLock(App& app, std::optional<FileLock> appLock, std::optional<FileLock> gameLock);
  OperationLock(OperationLock&& other) noexcept;
  OperationLock& operator=(OperationLock&&) = delete;
  OperationLock(const OperationLock&) = delete;
  OperationLock& operator=(const OperationLock&) = delete;
  ~OperationLock();

 private:
  App* app_;
  std::optional<FileLock> appLock_;
  std::optional<FileLock> gameLock_;
};

// When another program holds either lock, shows "ERR_RUNNING" (AppTitle) and gives nullopt.
std::optional<OperationLock> lockOperation(App& app);

// After the message of an operation that ended incomplete: the cause of the last file operation
// that failed, in words, and its path ("ERR_CAUSE", shown as an error). Nothing when no file
// operation failed since the operation cleared the file layer's last error.
void reportFileCause(App& app);

}  // namespace tw
