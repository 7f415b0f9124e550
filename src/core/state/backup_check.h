#pragma once
// Reading the backup package before an installation or an uninstall changes anything. The backup
// is the only copy of the game's own content at the places the installed stadium changed, so a
// backup that is there but cannot be read whole stops the work with nothing changed: going on as
// if there were none would overwrite it, or drop it, and lose that content for good. A backup that
// is missing while a stadium other than the base package is current stops the work too, unless
// the user confirms.
#include <optional>

#include "core/game/install_plan.h"
#include "core/program/app.h"
#include "core/state/absent_places.h"
#include "core/state/backup_record.h"
#include "core/state/operation_record.h"
#include "packages/stadium_entry.h"

namespace tw {

struct BackupForRestore {
  // The backup's record and its data read whole; null and nullopt when there is no backup file.
  StadiumEntryRef entry;
  std::optional<InstallPlan> data;
  // The places the installation behind the backup added (absent_places.h).
  AbsentPlaces absent;
  // No backup file, and either no stadium but the base package is current, or the user chose to
  // go on ("ASK_NOBACKUP"), or the operation under way has already consumed the backup.
  bool missingAccepted = false;
};

// nullopt when the backup exists but cannot be read whole, or the list of absent places beside
// it cannot be read: "ERR_BACKUPDAMAGED" (the file's path) is shown. phase: how far an interrupted
// operation being recovered had come (Restoring for a new operation); from Restored on, a missing
// backup is the one that operation deleted. known: the backup as the operation read it before
// (readBackupRecord), used when the file is still that version; otherwise it is read now.
std::optional<BackupForRestore> readBackupForRestore(App& app, PendingPhase phase,
                                                     const BackupRecord* known = nullptr);

}  // namespace tw
