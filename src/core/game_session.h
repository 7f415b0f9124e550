#pragma once
// What an installation, an add or an uninstall needs around it: the archive set and the FAT index
// of the program state, and the operation lock that keeps two programs from changing one game
// (and one library and backup) at the same time.
#include <optional>

#include "core/app.h"
#include "core/startup.h"
#include "platform/instance_lock.h"

namespace tw {

// Start-up hooks that create app.TheBigs (empty) and app.TheFat (loaded from the game's
// "data\fifa.fat"; a failure is reported by the index itself and start-up goes on).
StartupHooks GameFileHooks();
// The same for a program state built without those hooks: creates what is missing.
void OpenGameFiles(App& app);

// The exclusive lock on the app folder, held while the caller changes the game, the backup or
// the library. When another program holds it, shows "ERR_RUNNING" (AppTitle) and gives nullopt.
std::optional<FileLock> LockOperation(App& app);

}  // namespace tw
