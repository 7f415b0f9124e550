#pragma once
// The backup package as one operation reads it, once, with the current stadium stored beside it:
// the plan, the check before the first change, the look for drift and the restore all work from
// the same reading. It names the version of the
// file it read, so that the operation, once it holds the game, can tell whether the file is still
// the one it planned with (another program may have changed it in between) and read it again only
// then.
#include <optional>

#include "core/program/app.h"
#include "core/program/settings.h"
#include "core/state/absent_places.h"
#include "packages/stadium_entry.h"
#include "platform/file_stamp.h"

namespace tw {

struct BackupRecord {
  bool present = false;  // a backup file is there
  // Its record and its data entries (ranges of the file, read when used); null when there is no
  // file or it cannot be read.
  StadiumEntryRef entry;
  DataCollectionRef data;
  // The places the installation behind it added; nullopt when the list cannot be read.
  std::optional<AbsentPlaces> absent;
  // The version of the file read; nullopt when there is none or it could not be had.
  std::optional<fs::FileStamp> stamp;
  // The current stadium's identifiers stored beside the backup, as read with it.
  CurrentStadiumIds currentIds;

  // There, and every part of it read.
  bool whole() const { return present && entry && data && absent; }
  // Read whole and still what the file at path holds (the same version of it), or still no file
  // at all. A reading that failed is never current: the caller reads the file again.
  bool current(const fs::Path& path) const;
};

// Reads the backup at app.paths.BackupPath, the list of added places and the current stadium
// beside it. Shows nothing; a compressed backup is not rewritten.
BackupRecord readBackupRecord(App& app);

}  // namespace tw
