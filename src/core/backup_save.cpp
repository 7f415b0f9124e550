/*
 * Writes a backup package in three steps. layOutBackup() has the package writer build an image
 * with empty buffers and corrects its lengths, PendingBackup::write() streams that image with the
 * real contents into a temporary file, and commit() moves the file over the old backup. A
 * PendingBackup owns its temporary file while file_ is set, and removes it when it is destroyed
 * uncommitted.
 */
#include "core/backup_save.h"

#include <limits>

#include "packages/pkg_writer.h"

namespace tw {

std::optional<BackupLayout> layOutBackup(const StadiumEntryRef& OrigEntry,
                                         const DataCollectionRef& BackupData,
                                         const std::string& saveTime) {
  if (!OrigEntry || !BackupData) return std::nullopt;
  // The package writer lays out everything but the data: the same backup with empty buffers.
  const size_t count = BackupData->size();
  auto empties = std::make_shared<DataCollection>();
  for (size_t k = 0; k < count; ++k) empties->push_back(std::make_shared<CBinaryData>());
  CPkgBackupWriter writer;
  writer.OrigEntry = OrigEntry;
  writer.BackupData = empties;
  writer.saveTime = saveTime;
  auto image = writer.build();
  if (!image || image->size() < 8) return std::nullopt;

  // Its "DATA" chunk: a child of the root holding count empty "DAEN" chunks.
  size_t data = 8;
  // Steps from chunk to chunk, each an eight-byte header (tag, then little-endian length) and its
  // content. When no "DATA" turns up, data ends too near the image's end to pass the check below.
  while (data + 8 <= image->size()) {
    const uint32_t length = loadU32le(image->data() + data + 4);
    if (std::equal(image->begin() + long(data), image->begin() + long(data) + 4, "DATA")) break;
    data += 8 + size_t(length);
  }
  // The chunk must hold nothing but count empty headers, or the tail would be cut from the wrong
  // place.
  if (data + 8 + 8 * count > image->size() || loadU32le(image->data() + data + 4) != 8 * count)
    return std::nullopt;

  // Summed in 64 bits so that the limit is tested before any length is narrowed. Two buffers of
  // 100 and 50 bytes give a payload of 150: "DATA" grows from 16 to 166, and the root by 150.
  uint64_t payload = 0;
  for (const auto& buffer : *BackupData) payload += buffer ? uint64_t(buffer->size()) : 0;
  const uint64_t limit = uint64_t(std::numeric_limits<int32_t>::max());
  const uint64_t rootLength = uint64_t(loadU32le(image->data() + 4)) + payload;
  if (rootLength > limit) return std::nullopt;
  storeU32le(image->data() + 4, static_cast<uint32_t>(rootLength));
  storeU32le(image->data() + data + 4, static_cast<uint32_t>(8 * count + payload));
  // Both offsets are places in the image, not in the finished file: the head ends at the first,
  // the tail starts at the second, and the empty headers between them are left out by write().
  return BackupLayout{std::move(*image), data + 8, data + 8 + 8 * count, payload};
}

std::optional<PendingBackup> PendingBackup::write(
    const fs::Path& path, const StadiumEntryRef& OrigEntry, const DataCollectionRef& BackupData,
    const std::string& saveTime, const std::function<void(uint64_t bytes)>& copied) {
  auto layout = layOutBackup(OrigEntry, BackupData, saveTime);
  if (!layout) return std::nullopt;
  const Bytes* image = &layout->image;
  const size_t count = BackupData->size();
  const size_t data = layout->dataEntriesAt - 8;

  // A temporary file beside the target lets commit() replace the target by a rename.
  const fs::Path temp = fs::siblingTempPath(path);
  auto file = fs::File::open(temp, fs::File::Mode::CreateNew);
  if (!file) return std::nullopt;
  uint64_t at = 0;
  auto put = [&](ByteSpan bytes) {
    if (!file->writeAt(at, bytes)) return false;
    at += bytes.size();
    return true;
  };
  // Each saved content is copied straight into the file: a place still in the game is copied
  // from there, so the backup is never held in memory whole.
  auto putData = [&](const CBinaryData& buffer) {
    if (!buffer.writeAt(*file, at)) return false;
    at += uint64_t(buffer.size());
    if (copied) copied(uint64_t(buffer.size()));
    return true;
  };
  bool ok = put(ByteSpan(image->data(), data + 8));
  for (size_t k = 0; ok && k < count; ++k) {
    const BinaryDataRef& buffer = (*BackupData)[k];
    uint8_t header[8] = {'D', 'A', 'E', 'N', 0, 0, 0, 0};
    // The cast loses nothing, as layOutBackup() has refused a package whose root length passes the
    // int32_t maximum. A null buffer becomes a header of length 0, just as it was counted there.
    storeU32le(header + 4, static_cast<uint32_t>(buffer ? buffer->size() : 0));
    ok = put(ByteSpan(header, 8)) && (!buffer || putData(*buffer));
  }
  const size_t tail = layout->tailAt;
  ok = ok && put(ByteSpan(image->data() + tail, image->size() - tail));
  // Takes over the file before ok is looked at, so that a failed write is cleaned up by the
  // destructor.
  PendingBackup pending(path, temp, std::move(*file));
  if (!ok) return std::nullopt;  // pending removes the new file
  // The disk may start on it now: whoever commits it is usually busy with other flushes first.
  pending.file_->startFlush();
  return pending;
}

PendingBackup PendingBackup::keepExisting(const fs::Path& path) {
  PendingBackup kept(path, {}, std::nullopt);
  // With kept_ set and no file held, commit() succeeds without touching the backup, and discard()
  // has nothing to remove.
  kept.kept_ = true;
  return kept;
}

PendingBackup::PendingBackup(PendingBackup&& other) noexcept
    : path_(std::move(other.path_)),
      temp_(std::move(other.temp_)),
      file_(std::move(other.file_)),
      kept_(other.kept_) {
  // A moved-from optional still counts as holding a value. Without the reset, the destructor of
  // other would delete the temporary file that now belongs to this object.
  other.file_.reset();
  other.kept_ = false;
}

PendingBackup& PendingBackup::operator=(PendingBackup&& other) noexcept {
  if (this != &other) {
    // Removes this object's own uncommitted file before its path is overwritten.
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
  // Lets go of the file first, as some systems refuse to delete one that is open.
  file_.reset();
  (void)fs::removeFile(temp_);
}

bool PendingBackup::commit() {
  if (kept_) return true;
  if (!file_) return false;
  // The order matters: the content is flushed before the rename, so the old backup is not replaced
  // by a file still waiting to reach the disk.
  const bool ok = file_->flush() && file_->close() && fs::replaceFile(temp_, path_);
  if (!ok) {
    discard();
    return false;
  }
  // Ends the ownership, so discard() leaves the committed file alone; a second commit() returns
  // false.
  file_.reset();
  return true;
}

bool saveBackupPackage(const fs::Path& path, const StadiumEntryRef& OrigEntry,
                       const DataCollectionRef& BackupData, const std::string& saveTime,
                       const std::function<void(uint64_t bytes)>& copied) {
  auto pending = PendingBackup::write(path, OrigEntry, BackupData, saveTime, copied);
  return pending && pending->commit();
}

}  // namespace tw
