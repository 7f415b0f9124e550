#pragma once
// What an installation, an add or an uninstall needs around it: the archive set and the FAT index
// of the program state, and the operation lock that keeps two programs from changing one game
// (and one library and backup) at the same time.
#include <cstdint>
#include <optional>

#include "core/program/app.h"
#include "platform/error.h"
#include "platform/game_folder_lock.h"
#include "platform/instance_lock.h"

namespace tw {

// Creates app.game.TheBigs (empty) unless it is there.
void createGameBigs(App& app);
// Creates app.game.TheFat, loaded from the game's "data\fifa.fat" (a failure is not shown: what
// changes the game reads it again and says why it cannot), unless it is there or no game was found.
void loadGameFat(App& app);
// Both, for a program state built without the start-up hooks (gameFileHooks, startup.h).
void openGameFiles(App& app);
// Closes every open archive (file_messages.h: "ERR_CLOSEBIG" for each that fails); false when
// any could not be closed whole.
bool closeGameArchives(App& app);
// Saves the FAT index when one is loaded ("ERR_WRITEFILE" with its path on failure); true when
// there is none.
bool saveGameIndex(App& app);

// The size of the game's FAT index file on the disk; 0 when there is none. Progress counts the
// index's rewrite by it.
uint64_t gameIndexFileSize(const App& app);

// The exclusive locks on the app folder and on the game folder, held while the caller changes the
// game, the backup or the library. Taken again by the same program state (a recovery running an
// installation), it is simply held once more.
class OperationLock {
 public:
  OperationLock(App& app, std::optional<FileLock> appLock, std::optional<GameFolderLock> gameLock);
  OperationLock(OperationLock&& other) noexcept;
  OperationLock& operator=(OperationLock&&) = delete;
  OperationLock(const OperationLock&) = delete;
  OperationLock& operator=(const OperationLock&) = delete;
  ~OperationLock();

 private:
  App* app_;
  std::optional<FileLock> appLock_;
  std::optional<GameFolderLock> gameLock_;
};

// When another program holds the app folder's lock, shows "ERR_RUNNING" (AppTitle); when the
// lock file cannot be created there, "ERR_APPFOLDERREADONLY"; when another holds the game folder's
// lock, who it is (showGameLockHolder). Gives nullopt then. The game lock the program state holds
// (holdGameLock) is used, not taken again.
std::optional<OperationLock> lockOperation(App& app);

// Takes the game folder's lock into app.game.heldGameLock and keeps it there: a window program
// holds its game for as long as it is open, a command of the command line for its run. True when
// it is held now, or when there is no game folder to lock (the work finds that out itself);
// false when another holds it (shown as showGameLockHolder says).
bool holdGameLock(App& app);
void releaseGameLock(App& app);

// Who holds the lock of app.paths.GamePath, in words: a window program ("ERR_GAMELOCKED_WINDOW"),
// the command line ("ERR_GAMELOCKED_COMMAND"), another program ("ERR_GAMELOCKED_OTHER"), or, when
// its holder cannot be seen, "ERR_GAMELOCKED".
void showGameLockHolder(App& app);

// After the message of an operation that ended incomplete: the cause of the file operation that
// stopped it, in words, and its path ("ERR_CAUSE", shown as an error). Nothing without one.
void reportFileCause(App& app, const std::optional<Error>& error);

}  // namespace tw
