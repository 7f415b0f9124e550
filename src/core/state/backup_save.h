#pragma once
// Saving the backup package of an installation without building its image in memory: the saved
// contents can be hundreds of megabytes, copied straight from where they lie (the game's files,
// for places saved as ranges of them) or from their buffers. The file is laid out as
// backup_layout.h describes; it is written beside the old backup and renamed over it only once
// complete and flushed, so the old backup stays whole until then.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "packages/backup_layout.h"
#include "packages/binary_data.h"
#include "packages/stadium_entry.h"
#include "platform/file_io.h"

namespace tw {

// The layout of the backup of OrigEntry's script and archive layouts holding BackupData's buffers
// (a null buffer: an entry of size 0). nullopt when a text is too long, or the package would
// exceed 2 GiB - 1 bytes.
std::optional<BackupLayout> layOutBackup(const CStadiumEntry& OrigEntry,
                                         const DataCollection& BackupData,
                                         const std::string& saveTime);

// A new backup package written beside the one at its path, not yet in its place. Nothing reads
// the new file before it is renamed over the old one (recovery removes it as a leftover), so it
// may be written early, while the disk is still busy with other work: its write-back is started
// when it is written, and commit() waits for it. Destroyed without a commit, it removes the new
// file and the old backup stays as it was.
class PendingBackup {
 public:
  // OrigEntry's script and BackupData's buffers written beside path. saveTime: the text in
  // "VERS" (empty: the local time now); copied: told the size of each buffer once it is in the
  // file. nullopt when the file could not be written whole (nothing is left beside path).
  static std::optional<PendingBackup> write(const fs::Path& path, const StadiumEntryRef& OrigEntry,
                                            const DataCollectionRef& BackupData,
                                            const std::string& saveTime = {},
                                            const std::function<void(uint64_t bytes)>& copied = {});

  // The backup already at path, found to hold byte for byte what write would put there (see
  // backup_reuse.h): nothing is written, and commit leaves the file as it is.
  static PendingBackup keepExisting(const fs::Path& path);
  bool keepsExisting() const { return kept_; }

  PendingBackup(PendingBackup&& other) noexcept;
  PendingBackup& operator=(PendingBackup&& other) noexcept;
  PendingBackup(const PendingBackup&) = delete;
  PendingBackup& operator=(const PendingBackup&) = delete;
  ~PendingBackup();

  // Flushes the new file and renames it over the path (its folder flushed). True only when the
  // complete backup is durably in place; on false the new file is gone and the old one stands.
  // For a kept backup: true at once (it has been durable since the commit that put it there).
  [[nodiscard]] bool commit();

 private:
  PendingBackup(fs::Path path, fs::Path temp, std::optional<fs::File> file)
      : path_(std::move(path)), temp_(std::move(temp)), file_(std::move(file)) {}
  void discard();

  fs::Path path_;
  fs::Path temp_;
  std::optional<fs::File> file_;  // open until committed; empty once committed or discarded
  bool kept_ = false;
};

}  // namespace tw
