/*
 * Decides whether the old backup can be kept, by laying out the new one in memory and comparing
 * the file with it piece by piece. The total size is checked first, then the head, each entry's
 * header and content, and the tail. The comparison stops at the first difference, and a failure to
 * read counts as one, so the worst outcome of a doubt is a new write.
 */
#include "core/state/backup_reuse.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/state/backup_save.h"
#include "platform/byte_reader.h"

namespace tw {

namespace {

constexpr size_t kCompareChunk = size_t(1) << 20;

class Comparer {
 public:
  explicit Comparer(fs::File& old) : old_(old), mine_(kCompareChunk), theirs_(kCompareChunk) {}

  bool sameAs(uint64_t at, ByteSpan bytes) {
    // A span of 2.5 MiB takes three passes of 1, 1 and 0.5 MiB; an empty one takes none and counts
    // as equal.
    for (size_t done = 0; done < bytes.size();) {
      const size_t n = std::min(kCompareChunk, bytes.size() - done);
      if (!old_.readAt(at + done, std::span<uint8_t>(mine_.data(), n)) ||
          std::memcmp(mine_.data(), bytes.data() + done, n) != 0)
        return false;
      done += n;
    }
    return true;
  }

  // A content saved as a range of a file is read from that file again, side by side with the
  // backup, hence the two chunk buffers. A content held otherwise is compared from memory, and one
  // without a view counts as different.
  bool sameAs(uint64_t at, const CBinaryData& buffer) {
    const auto& range = buffer.fileRange();
    if (!range) {
      const std::optional<ByteSpan> held = buffer.view();
      return held && sameAs(at, *held);
    }
    auto place = fs::File::open(range->path, fs::File::Mode::Read);
    if (!place) return false;
    for (uint64_t done = 0; done < range->length;) {
      const size_t n = size_t(std::min<uint64_t>(kCompareChunk, range->length - done));
      if (!place->readAt(range->offset + done, std::span<uint8_t>(theirs_.data(), n)) ||
          !old_.readAt(at + done, std::span<uint8_t>(mine_.data(), n)) ||
          std::memcmp(mine_.data(), theirs_.data(), n) != 0)
        return false;
      done += n;
    }
    return true;
  }

 private:
  fs::File& old_;
  std::vector<uint8_t> mine_;
  std::vector<uint8_t> theirs_;
};

}  // namespace

bool backupFileHolds(const fs::Path& path, const StadiumEntryRef& OrigEntry,
                     const DataCollectionRef& BackupData) {
  if (!OrigEntry || !BackupData || !fs::fileExists(path)) return false;
  auto old = fs::File::open(path, fs::File::Mode::Read);
  if (!old) return false;
  const auto size = old->size();
  if (!size) return false;
  // Laying out with the file's own save time keeps a mere difference in time from making equal
  // backups differ.
  const auto saveTime = readBackupSaveTime(*old);
  if (!saveTime) return false;
  const auto layout = layOutBackup(*OrigEntry, *BackupData, *saveTime);
  if (!layout || layout->fileSize() != *size) return false;

  Comparer compare(*old);
  if (!compare.sameAs(0, layout->head())) return false;
  for (size_t k = 0; k < layout->entries(); ++k) {
    const auto header = layout->entryHeader(k);
    const uint64_t at = layout->entryAt(k);
    if (!compare.sameAs(at, ByteSpan(header.data(), header.size()))) return false;
    const BinaryDataRef& buffer = (*BackupData)[k];
    try {
      // A null buffer was laid out with size 0, so its header is all there is to compare.
      if (buffer && !compare.sameAs(at + header.size(), *buffer)) return false;
    } catch (const std::exception&) {
      return false;  // a saved content held in memory that could not be read
    }
  }
  return compare.sameAs(layout->tailAt(), layout->tail());
}

}  // namespace tw
