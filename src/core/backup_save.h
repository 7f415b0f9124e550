#pragma once
// Saving the backup package of an installation without building its image in memory: the saved
// contents can be hundreds of megabytes, copied straight from where they lie (the game's files,
// for places saved as ranges of them) or from their buffers. The file is the one
// CPkgBackupWriter describes, byte for byte; it is written beside the old backup and renamed over
// it only once complete, so the old backup stays whole until then.
#include <cstdint>
#include <functional>
#include <string>

#include "packages/binary_data.h"
#include "packages/stadium_entry.h"
#include "platform/file_io.h"

namespace tw {

// OrigEntry's script and BackupData's buffers as a backup package at path. saveTime: the text in
// "VERS" (empty: the local time now); copied: told the size of each buffer once it is in the
// file. True only when the complete file is in place.
bool saveBackupPackage(const fs::Path& path, const StadiumEntryRef& OrigEntry,
                       const DataCollectionRef& BackupData, const std::string& saveTime = {},
                       const std::function<void(uint64_t bytes)>& copied = {});

}  // namespace tw
