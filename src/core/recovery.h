#pragma once
// Recovery: the way out of an operation that was cut off, found by its record
// (operation_record.h). Either way out is safe to repeat:
//   - finish: run the same installation again (it first restores from the backup package, so
//     doing it twice is the same as doing it once), or the same uninstall;
//   - restore: put the game's own content back from the backup package (the uninstall's restore;
//     of the settings only the current stadium is reset, H1 = H2 = 0).
// The question to the user and the messages around it are the use case's (recover_operation.h).
#include <functional>

#include "core/app.h"
#include "core/operation_record.h"
#include "core/phase_progress.h"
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

}  // namespace tw
