#pragma once
// Whether the game still holds what the program put there. verifyInstalled compares every place
// of the current stadium with its package's data and reads the backup whole; findDrift looks,
// before a restore, for places whose content is neither the installed stadium's nor the game's
// own: something else (a game patch, another tool) changed them after the installation, and
// putting the backup back would undo that change without a word.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/inspection/plan.h"
#include "core/program/app.h"

namespace tw {

enum class PlaceState {
  Installed,   // holds the installed stadium's content
  GameOwn,     // holds the game's own content (what the backup keeps)
  Drifted,     // holds something else
  Missing,     // the file or the archive entry is not there
  Unreadable,  // the place could not be read
  LeftAlone,   // could not be read, and the backup says the installation could not either: it
               // left the place alone (an archive that is not a BIG file, say)
};
std::string_view placeStateName(PlaceState state);  // "installed", "game_own", ...

struct VerifiedPlace {
  PlaceKind kind = PlaceKind::LooseFile;
  std::filesystem::path path;
  std::string entryName;
  PlaceState state = PlaceState::Unreadable;
  uint64_t expectedSize = 0;
  std::optional<uint64_t> actualSize;
};

enum class BackupState { Absent, Whole, Damaged };

// Whether the place counts as drift: it holds other content, or a loose file is gone. An archive
// entry that is not there or an archive that cannot be read was not written by the installation
// either (it leaves such places alone), so it is shown but is not drift.
bool isDrift(const VerifiedPlace& place);

struct VerifyReport {
  std::string stadium;
  // Set when the check could not be made at all (no game, no current stadium in the library,
  // its package unreadable).
  std::string error;
  std::vector<VerifiedPlace> places;
  BackupState backup = BackupState::Absent;
  std::string backupProblem;
  // What the check before the first change would refuse for putting the backup back (a switch or
  // an uninstall): damaged archives, FAT index or databases (change_check.h).
  std::vector<Refusal> refusals;
  // No backup although a stadium other than the base package is installed: the game's own
  // content at its places could not be put back.
  bool backupMissing = false;
  // Places whose content could not be read: nothing is known of them.
  size_t unreadablePlaces() const;
  // Places really looked at (every other one).
  size_t checkedPlaces() const;
  // A place that does not hold the installed content or could not be read, a backup that does
  // not read whole or is missing, or game files the next switch or uninstall could not get past:
  // anything short of a complete, clean check.
  bool drift() const;
};

// Reads only; shows nothing.
VerifyReport verifyInstalled(App& app);

// The places a restore of the backup would overwrite although they hold neither the installed
// stadium's content nor the game's own. Empty when there is no backup, when it cannot be read (the
// operation reports that itself), or when the current stadium is no longer in the library (its
// content is then not known, and nothing can be called foreign).
// backup: the backup as the operation read it (readBackupRecord); null: it is read here.
std::vector<VerifiedPlace> findDrift(App& app, const BackupRecord* backup = nullptr);

// Before an installation or an uninstall puts the backup back: true when nothing has drifted or
// the user agrees to overwrite what did ("ASK_DRIFT" with the places, answered yes).
[[nodiscard]] bool confirmRestoreOverDrift(App& app, const BackupRecord* backup = nullptr);

}  // namespace tw
