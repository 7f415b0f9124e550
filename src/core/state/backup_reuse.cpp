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

// The date text of the "VERS" chunk, which is the first child of the root. nullopt when the
// file does not start that way.
std::optional<std::string> saveTimeOf(fs::File& file, uint64_t size) {
  constexpr uint64_t kTextAt = 26;  // root header, VERS header, two Int32, the text's Int16 length
  if (size < kTextAt) return std::nullopt;
  uint8_t head[kTextAt];
  if (!file.readAt(0, head)) return std::nullopt;
  if (std::memcmp(head, "STIX", 4) != 0 || std::memcmp(head + 8, "VERS", 4) != 0)
    return std::nullopt;
  const uint64_t length = uint64_t(head[24]) | uint64_t(head[25]) << 8;
  const uint64_t versEnd = 16 + uint64_t(loadU32le(head + 12));
  if (length == 0 || kTextAt + length > versEnd || versEnd > size) return std::nullopt;
  std::string text(static_cast<size_t>(length), '\0');
  if (!file.readAt(kTextAt,
                   std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data()), text.size())))
    return std::nullopt;
  return text;
}

class Comparer {
 public:
  explicit Comparer(fs::File& old) : old_(old), mine_(kCompareChunk), theirs_(kCompareChunk) {}

  bool sameAs(uint64_t at, ByteSpan bytes) {
    for (size_t done = 0; done < bytes.size();) {
      const size_t n = std::min(kCompareChunk, bytes.size() - done);
      if (!old_.readAt(at + done, std::span<uint8_t>(mine_.data(), n)) ||
          std::memcmp(mine_.data(), bytes.data() + done, n) != 0)
        return false;
      done += n;
    }
    return true;
  }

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
  const auto saveTime = saveTimeOf(*old, *size);
  if (!saveTime) return false;
  const auto layout = layOutBackup(OrigEntry, BackupData, *saveTime);
  if (!layout || uint64_t(layout->image.size()) + layout->payload != *size) return false;

  const Bytes& image = layout->image;
  Comparer compare(*old);
  if (!compare.sameAs(0, ByteSpan(image.data(), layout->dataEntriesAt))) return false;
  uint64_t at = layout->dataEntriesAt;
  for (const BinaryDataRef& buffer : *BackupData) {
    uint8_t header[8] = {'D', 'A', 'E', 'N', 0, 0, 0, 0};
    const uint64_t length = buffer ? uint64_t(buffer->size()) : 0;
    storeU32le(header + 4, static_cast<uint32_t>(length));
    if (!compare.sameAs(at, ByteSpan(header, 8))) return false;
    at += 8;
    try {
      if (buffer && !compare.sameAs(at, *buffer)) return false;
    } catch (const std::exception&) {
      return false;  // a saved content held in memory that could not be read
    }
    at += length;
  }
  return compare.sameAs(at, ByteSpan(image.data() + layout->tailAt, image.size() - layout->tailAt));
}

}  // namespace tw
