#pragma once
// Installing a stadium: put back the game's own content from the previous backup, save what the
// new script is about to overwrite into a new backup package, write the package's data into the
// game, update the databases, and remember the stadium as current. Progress is reported through
// the progress callback given.
//
// Nothing is ever written into the game from data that is not there, or over content that
// could not be saved first:
//   - the package's data cannot be loaded again (step 5): "ERR_READFILE" with the package path;
//   - the backup package cannot be saved completely (step 8): "ERR_WRITEFILE" with its path;
//   - the previous backup cannot be put back completely (its data cannot be loaded:
//     "ERR_READFILE" with its path; or a place could not be restored, reported where it failed):
//     taking a new backup then would capture another stadium's files instead of the game's own.
// In these cases the installation stops before writing anything new into the game: the game
// keeps what the restore put back, H1/H2 and the backup file are not changed, the archives are
// closed and the FAT index saved.
//
// Script entries that share a data entry but write to different places each get a place of
// their own in the backup (an extra data entry, with the backup's copy of the script entry
// pointing at it), so every place gets its own content back. A place whose current content could
// not be read (archive that cannot be opened, no such archive entry, a loose file that exists but
// cannot be read) is not overwritten, and the backup's script entry for it points at no data
// entry (ReplaceIndex -1), so restoring leaves it alone too.
#include <cstdint>
#include <functional>

#include "core/game/install_plan.h"
#include "core/game/script_ops.h"
#include "core/program/app.h"
#include "core/program/phase_progress.h"
#include "core/state/backup_record.h"
#include "packages/stadium_entry.h"

namespace tw {

enum class InstallResult {
  Done,
  Busy,              // another program holds the operation lock ("ERR_RUNNING" shown)
  RestoreFailed,     // the previous backup could not be put back completely
  DataUnreadable,    // the package's data could not be loaded
  BackupUnsaved,     // the new backup could not be saved
  RecordUnsaved,     // the record of the operation under way could not be written ("ERR_WRITEFILE"
                     // with its path): nothing was changed
  BackupUnreadable,  // the backup package exists but cannot be read whole ("ERR_BACKUPDAMAGED" with
                     // its path): nothing was changed
  BackupMissing,     // no backup package while another stadium than the base package is current,
                     // and the user did not choose to go on ("ASK_NOBACKUP"): nothing was changed
  WriteFailed,       // the new stadium could not be written whole (an entry, a database, closing an
                     // archive, the FAT index or the settings; reported where it failed): the
                     // record stays, so the next start finishes or undoes the installation
  IndexUnreadable,   // the FAT index could not be read ("ERR_READFILE" with its path): nothing was
                     // changed, since entries written without their sizes in the index would be
                     // read by the game with the old sizes
  Refused,           // the check before the first change found what the installation could not
                     // get past (change_check.h; each reason shown): nothing was changed
};

// Installs entry into the game at app.paths.GamePath. Takes the operation lock for its duration,
// and keeps the record of the operation under way (operation_record.h) from before the first change
// until it has ended whole: an installation that ends otherwise (a result other than Done, or a
// file error on the way) leaves the record, so the next start finishes or undoes it.
// progress: called with the percentage done, counted in steps as the progress window shows it
// (may be empty); phaseProgress: the same work weighted by the bytes of each phase, never above
// its total and never going back (may be empty). backup: the backup as the caller read it before
// (readBackupRecord), used once the lock is held when the file is still that version; null or
// changed since: it is read then. package: entry's data entries likewise (readPackageData).
InstallResult InstallStadium(App& app, CStadiumEntry& entry,
                             const std::function<void(int percent)>& progress = {},
                             const PhaseProgressSink& phaseProgress = {},
                             const BackupRecord* backup = nullptr,
                             const PackageData* package = nullptr);

}  // namespace tw
