#pragma once
// The one check before an installation, a switch or an uninstall changes anything. Everything the
// operation will read or write is looked at first: the package's script, every archive the new
// stadium and the backup write into (opened and its index read, the entries the operation reads
// decompressed), the FAT index, the databases (the new values applied to a copy in memory), and
// the sizes against what the archive format can hold. What the operation could not get past is
// refused here, with nothing changed; once the check passes, only the machine (disk, I/O, a kill)
// can stop the operation half-way, and the record of the operation under way covers that.
//
// The plan runs the same check and lists its refusals; the installation and the uninstall show
// them and stop.
#include <cstdint>
#include <string>
#include <vector>

#include "core/game/install_plan.h"
#include "core/library/package_script_check.h"
#include "core/program/app.h"
#include "core/state/backup_record.h"
#include "packages/stadium_entry.h"
#include "platform/messenger.h"

namespace tw {

struct ChangeCheck {
  std::vector<Refusal> refusals;
  bool passed() const { return refusals.empty(); }
};

// What an operation is about to do: install (a switch puts the backup back first) or uninstall
// (the backup put back, the base package's values written into the databases).
struct ChangeAbout {
  const CStadiumEntry* installing = nullptr;      // null: an uninstall
  const CStadiumEntry* databaseValues = nullptr;  // whose name and properties are written
  // The backup as the operation read it (readBackupRecord); null: it is read for the check.
  const BackupRecord* backup = nullptr;
  // installing's data entries as the operation read them (readPackageData); null: read here.
  const PackageData* installingData = nullptr;
};

// The whole check against the game as it is now. Reads only; shows nothing.
ChangeCheck checkBeforeChange(App& app, const ChangeAbout& about);

// Shows every refusal (an error: the stop icon, OK). False when there was any.
[[nodiscard]] bool passOrShow(App& app, const ChangeCheck& check);

}  // namespace tw
