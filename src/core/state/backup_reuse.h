#pragma once
// Whether the backup package already on the disk is the one an installation is about to write.
// An installation first puts back the game's own content from the old backup, then saves the
// places it writes into a new one. When the new stadium writes the same places as the old one
// (a stadium installed again, or another made for the same places), the new backup would hold
// the very bytes the old one holds: writing it again, flushing it and freeing the old file's
// blocks is then work with no effect on what the disk holds.
#include "packages/binary_data.h"
#include "packages/stadium_entry.h"
#include "platform/file_io.h"

namespace tw {

// True when the file at path holds byte for byte what PendingBackup::write would write for
// OrigEntry and BackupData with the save time the file itself carries. Every byte is compared:
// the layout, the script and each saved content against the place it was read from. False for
// anything else, a file or place that cannot be read included.
[[nodiscard]] bool backupFileHolds(const fs::Path& path, const StadiumEntryRef& OrigEntry,
                                   const DataCollectionRef& BackupData);

}  // namespace tw
