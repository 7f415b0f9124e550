#pragma once
// The state that belongs to one game folder: its backup package, the record of an operation
// under way, the list of places the installation added, the current stadium and the logs. The
// library is shared by every game of an edition; this state never is.
//
// Each game folder has its own state folder, <state root>/games/<key>/, where the key comes from
// the folder's identity on the disk (device and inode, or volume serial number and file index),
// not from its spelling: the same folder reached through a link or written in another case is
// the same game. The state folder holds a small identity file naming the game folder, so that a
// game folder moved or copied elsewhere can find the state it had (adoptKnownGameState).
//
// The program kept one backup per edition before (<state root>/<backup file>, the current
// stadium in the settings); start-up moves such a state into <state root>/games/legacy/, whose
// game folder is not known, and the game that holds what it says is installed adopts it.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/program/app.h"

namespace tw {

// The key of a game folder: 16 hexadecimal digits from its identity on the disk (from its
// absolute path when the system cannot tell its identity). Empty for an empty path.
std::string gameKeyOf(const std::filesystem::path& gameFolder);

// <stateRoot>/games/<key of gameFolder>.
std::filesystem::path gameStateFolder(const std::filesystem::path& stateRoot,
                                      const std::filesystem::path& gameFolder);

// What a state folder's identity file says.
struct GameIdentity {
  std::filesystem::path folder;  // the game folder as last seen; empty when not known
  std::string key;               // the key it had then
};
std::optional<GameIdentity> readGameIdentity(const std::filesystem::path& stateFolder);
bool writeGameIdentity(const std::filesystem::path& stateFolder, const GameIdentity& identity);

// Whether the state folder holds anything of an installation: a backup, a record of an
// operation under way, or a current stadium.
bool holdsGameState(const std::filesystem::path& stateFolder, const EditionProfile& edition);

// Start-up, once GamePath is known: app.paths.gameKey, stateFolder and BackupPath for that game
// (the state root's own backup path when no game is known). Moves a state of the former one per
// edition layout into games/legacy first, and gives it at once to the game when it holds a
// record of a cut-off operation (that game was the one being changed). A game without a state of
// its own takes the state recorded for its folder name under another identity (the folder was
// put back from a copy, or its disk numbered anew), whatever it holds. Reads only, unless a
// state is to be moved so.
void selectGameState(App& app);

// Before the first change: makes the game's state folder and writes its identity file (again,
// when the game folder is now spelt otherwise). A failure shows later, where a file is written.
void claimGameState(App& app);

// How a game without a state of its own came to have one.
enum class StateTaken { None, Adopted, Copied };
struct StateTakeover {
  StateTaken how = StateTaken::None;
  std::filesystem::path from;  // the state folder it was taken from
};

// After the library is read, before a game where nothing is current gets the base package: a
// game folder moved or copied from one that has a state holds exactly what that state says is
// installed. The known states are tried (those whose game folder is gone first); the first one
// whose current stadium every place of this game holds is adopted (moved over, when its game
// folder is gone or is now another folder) or copied (its own copy of the backup, when that game
// folder is still there). Changes only the program's state folders; after claimGameState.
// Whether this game holds a state's stadium is asked of holdsInstalled with that state's backup
// package: comparing content is the inspection's work, above this one.
using HoldsInstalled = std::function<bool(App& app, const std::filesystem::path& backupPath)>;
StateTakeover adoptKnownGameState(App& app, const HoldsInstalled& holdsInstalled);

}  // namespace tw
