#pragma once
// Recovery: the way out of an operation that was cut off, found by its record
// (operation_record.h). Either way out is safe to repeat:
//   - finish: run the same installation again (it first restores from the backup package, so
//     doing it twice is the same as doing it once), or the same uninstall;
//   - restore: go back to where the player was. After an installation, that is the stadium that
//     was current before it, installed again from its package in the library (which first puts
//     back the backup, as every installation does); when that package is gone or cannot be
//     installed, and after anything else, the game's own content from the backup package (the
//     uninstall's restore; of the settings only the current stadium is reset, H1 = H2 = 0).
// The question to the user and the messages around it are the use case's (recover_operation.h).
#include <functional>
#include <string>

#include "core/program/app.h"
#include "core/program/phase_progress.h"
#include "core/state/operation_record.h"
#include "packages/stadium_entry.h"

namespace tw {

enum class RecoverChoice { Finish, Restore };

enum class RecoverResult {
  Done,     // the game is whole again (the record is gone)
  Failed,   // reported where it failed; the record stays for another try
  NoSpace,  // a disk lacks the space the way out needs ("ERR_NOSPACE" shown); nothing was tried
};

// How the way out reports its progress: the installation's percent values (finishing an
// installation; may be empty) and the work weighted by the bytes of each phase, as the
// installation and the uninstall report it (may be empty).
struct RecoverProgress {
  std::function<void(int percent)> percent;
  PhaseProgressSink phases;
};

// Carries out the chosen way out of op. Finish on an installation needs the stadium's package
// (the file named in the record, or a library package with the same identity); Finish on a
// restore restores. Fails without touching anything on a record that could not be read (another
// start finds it again). Also removes the temporary files the cut-off operation left beside the
// files it was replacing.
RecoverResult finishInterrupted(App& app, const PendingOperation& op, RecoverChoice choice,
                                const RecoverProgress& progress = {});

// The stadium an installation record names: its package file when that still holds the same
// identity, else the library's package with that identity (null when neither is there).
StadiumEntryRef findInterruptedStadium(App& app, const PendingOperation& op);

// Where restoring an installation record returns to: the library's package of the stadium current
// before it (the record says which; older records leave it to the settings). Null when that was
// the base package or nothing (the game's own content), or when the package is gone (then
// *missing, when given, is set to the stadium's identity, "D1:D2").
StadiumEntryRef findPreviousStadium(App& app, const PendingOperation& op,
                                    std::string* missing = nullptr);

}  // namespace tw
