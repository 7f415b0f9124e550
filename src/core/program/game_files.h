#pragma once
// The game session: the game's files this program has open. The archive set is opened for one
// operation and closed at its end; the FAT index is read at start-up and kept for the run. Created
// by game_session.h (openGameFiles, gameFileHooks).
#include <memory>

namespace tw {

class CBigCollection;  // archives/big_collection.h
class CFat;            // archives/fat.h
class GameFolderLock;  // platform/game_folder_lock.h

struct GameSession {
  std::shared_ptr<CBigCollection> TheBigs;
  std::shared_ptr<CFat> TheFat;  // only while the game is installed
  // How many operations of this program state hold the operation lock right now: a recovery
  // holds it while the installation or uninstall it runs takes it again (game_session.h).
  int operationLockDepth = 0;
  // The game folder's lock, when this program holds it beyond one operation: a window program
  // for its whole life, a command for its run (game_session.h, holdGameLock).
  std::shared_ptr<GameFolderLock> heldGameLock;
};

}  // namespace tw
