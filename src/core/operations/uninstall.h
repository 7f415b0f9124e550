#pragma once
// Putting the game back into its own state: restore the content saved in the backup package,
// write the base package's name and properties into the game databases, delete the backup
// package and remove every per-user setting of the program.
#include <string_view>

#include "core/program/app.h"
#include "core/program/phase_progress.h"
#include "core/state/backup_record.h"
#include "core/state/operation_record.h"

namespace tw {

// The command line that asks for the uninstall: "/uninstall" after trimming spaces, any case.
bool isUninstallCommandLine(std::string_view commandLine);

enum class UninstallResult {
  Done,
  Busy,    // another program holds the operation lock ("ERR_RUNNING" shown)
  Failed,  // "ERR_UNINSTALL" shown; the steps after the failing one were not carried out
};

// Runs the uninstall on the scanned library (app.library.Stadiums) and the installed game, under
// the record of the operation under way (operation_record.h). The caller ends the program
// afterwards, whatever the result. A failure ends the procedure where it happens; in particular the
// backup package is deleted (and the settings removed) only after everything in it was put back and
// the FAT index was saved, so a failed uninstall can be run again.
// phaseProgress: the work weighted by the bytes of each phase (restoring, databases, closing
// archives), never above its total and never going back (may be empty). backup: the backup as
// the caller read it before (readBackupRecord), used while the file is still that version.
UninstallResult Uninstall(App& app, const PhaseProgressSink& phaseProgress = {},
                          const BackupRecord* backup = nullptr);

// The uninstall without its last step: the game's own content and the base package's database
// values are put back and the backup package deleted, H1 and H2 become 0, the other settings
// stay. The way back from an interrupted operation; about names it in the record kept meanwhile.
UninstallResult restoreOwnContent(App& app, PendingOperation about,
                                  const PhaseProgressSink& phaseProgress = {});

// Finishes an uninstall that was cut off, from the phase its record reached: once the record says
// the game's own content is back, the backup may already be gone and is not asked for again.
UninstallResult resumeUninstall(App& app, PendingOperation recorded,
                                const PhaseProgressSink& phaseProgress = {});

}  // namespace tw
