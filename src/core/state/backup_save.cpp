/*
 * Writes a new backup to a temporary file beside the old one and swaps it in on commit. While
 * file_ holds a value, the temporary file belongs to this object: a move hands it over, commit and
 * discard clear it, and the destructor removes what was not committed. A kept backup has no file_,
 * so discarding it touches nothing.
 */
#include "core/state/backup_save.h"

#include <vector>

namespace tw {

std::optional<BackupLayout> layOutBackup(const CStadiumEntry& OrigEntry,
                                         const DataCollection& BackupData,
                                         const std::string& saveTime) {
  std::vector<uint64_t> sizes;
  sizes.reserve(BackupData.size());
  for (const BinaryDataRef& buffer : BackupData)
    sizes.push_back(buffer ? uint64_t(buffer->size()) : 0);
  return BackupLayout::of(OrigEntry.Script, OrigEntry.archiveLayouts.get(), sizes, saveTime);
}

std::optional<PendingBackup> PendingBackup::write(
    const fs::Path& path, const StadiumEntryRef& OrigEntry, const DataCollectionRef& BackupData,
    const std::string& saveTime, const std::function<void(uint64_t bytes)>& copied) {
  if (!OrigEntry || !BackupData) return std::nullopt;
  const auto layout = layOutBackup(*OrigEntry, *BackupData, saveTime);
  if (!layout) return std::nullopt;
  const fs::Path temp = fs::siblingTempPath(path);
  auto file = fs::File::open(temp, fs::File::Mode::CreateNew);
  if (!file) return std::nullopt;
  const bool ok = writeBackupFile(*file, *layout, *BackupData, copied);
  // Built before ok is tested, so that on failure its destructor closes and removes the temporary
  // file.
  PendingBackup pending(path, temp, std::move(*file));
  if (!ok) return std::nullopt;  // pending removes the new file
  // The disk may start on it now: whoever commits it is usually busy with other flushes first.
  pending.file_->startFlush();
  return pending;
}

PendingBackup PendingBackup::keepExisting(const fs::Path& path) {
  PendingBackup kept(path, {}, std::nullopt);
  kept.kept_ = true;
  return kept;
}

PendingBackup::PendingBackup(PendingBackup&& other) noexcept
    : path_(std::move(other.path_)),
      temp_(std::move(other.temp_)),
      file_(std::move(other.file_)),
      kept_(other.kept_) {
  // A moved-from optional still holds a value; without the reset, the destructor of other would
  // delete the temporary file this object now owns.
  other.file_.reset();
  other.kept_ = false;
}

PendingBackup& PendingBackup::operator=(PendingBackup&& other) noexcept {
  if (this != &other) {
    discard();
    path_ = std::move(other.path_);
    temp_ = std::move(other.temp_);
    file_ = std::move(other.file_);
    kept_ = other.kept_;
    other.file_.reset();
    other.kept_ = false;
  }
  return *this;
}

PendingBackup::~PendingBackup() {
  discard();
}

void PendingBackup::discard() {
  if (!file_) return;
  file_.reset();
  (void)fs::removeFile(temp_);
}

bool PendingBackup::commit() {
  if (kept_) return true;
  if (!file_) return false;
  // The order matters: a rename before the flush could leave an incomplete file in the old
  // backup's place after a crash. The first step that fails skips the rest.
  const bool ok = file_->flush() && file_->close() && fs::replaceFile(temp_, path_);
  if (!ok) {
    discard();
    return false;
  }
  // With file_ empty, a second commit returns false and the destructor removes nothing.
  file_.reset();
  return true;
}

}  // namespace tw
