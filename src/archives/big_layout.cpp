#include "archives/big_layout.h"

#include <algorithm>
#include <limits>

#include "archives/big.h"
#include "codec/codec.h"

namespace tw {

namespace {

constexpr uint32_t kLayoutVersion = 1;
constexpr size_t kScanChunk = size_t{1024} * 1024;
// Free space read to see that it is zero, at most: an archive with more is left to the restore
// entry by entry.
constexpr uint64_t kMaxFreeBytesScanned = uint64_t(64) * 1024 * 1024;

void appendU64le(Bytes& out, uint64_t v) {
  appendU32le(out, uint32_t(v));
  appendU32le(out, uint32_t(v >> 32));
}

std::optional<uint64_t> u64le(ByteReader& r) {
  auto low = r.u32le();
  auto high = low ? r.u32le() : std::nullopt;
  if (!high) return std::nullopt;
  return uint64_t(*low) | uint64_t(*high) << 32;
}

void appendBlock(Bytes& out, ByteSpan bytes) {
  appendU64le(out, bytes.size());
  out.insert(out.end(), bytes.begin(), bytes.end());
}

std::optional<Bytes> block(ByteReader& r) {
  auto n = u64le(r);
  auto bytes = n && *n <= r.remaining() ? r.bytes(size_t(*n)) : std::nullopt;
  if (!bytes) return std::nullopt;
  return Bytes(bytes->begin(), bytes->end());
}

bool overlap(int64_t a, int64_t aLength, int64_t b, int64_t bLength) {
  return aLength > 0 && bLength > 0 && a < b + bLength && b < a + aLength;
}

// [from, to) minus the spans (offset, length), in order.
std::vector<std::pair<int64_t, int64_t>> gapsBetween(std::vector<std::pair<int64_t, int64_t>> used,
                                                     int64_t from, int64_t to) {
  std::sort(used.begin(), used.end());
  std::vector<std::pair<int64_t, int64_t>> gaps;
  int64_t at = from;
  for (const auto& [offset, length] : used) {
    if (length <= 0) continue;
    if (offset > at) gaps.emplace_back(at, std::min(offset, to) - at);
    at = std::max(at, offset + length);
    if (at >= to) break;
  }
  if (at < to) gaps.emplace_back(at, to - at);
  std::erase_if(gaps, [](const auto& g) { return g.second <= 0; });
  return gaps;
}

}  // namespace

Bytes encodeBigLayout(const BigLayout& layout) {
  Bytes out;
  appendU32le(out, kLayoutVersion);
  out.push_back(layout.wholeCompressed ? 1 : 0);
  appendU64le(out, layout.fileSize);
  appendU32le(out, layout.archiveSizeField);
  appendU32le(out, layout.entryCount);
  appendU64le(out, layout.dataStart);
  appendU32le(out, uint32_t(layout.entries.size()));
  for (const auto& e : layout.entries) {
    appendU32le(out, e.position);
    appendBlock(out, ByteSpan(reinterpret_cast<const uint8_t*>(e.name.data()), e.name.size()));
    appendU64le(out, e.offset);
    appendU64le(out, e.length);
    out.push_back(e.stored ? 1 : 0);
    if (e.stored) appendBlock(out, *e.stored);
  }
  appendBlock(out, layout.packedFile);
  return out;
}

std::optional<BigLayout> decodeBigLayout(ByteSpan bytes) {
  ByteReader r(bytes);
  BigLayout layout;
  auto version = r.u32le();
  auto whole = version ? r.u8() : std::nullopt;
  if (!whole || *version != kLayoutVersion || *whole > 1) return std::nullopt;
  layout.wholeCompressed = *whole == 1;
  auto fileSize = u64le(r);
  auto sizeField = fileSize ? r.u32le() : std::nullopt;
  auto count = sizeField ? r.u32le() : std::nullopt;
  auto dataStart = count ? u64le(r) : std::nullopt;
  auto n = dataStart ? r.u32le() : std::nullopt;
  if (!n || *n > r.remaining()) return std::nullopt;
  layout.fileSize = *fileSize;
  layout.archiveSizeField = *sizeField;
  layout.entryCount = *count;
  layout.dataStart = *dataStart;
  for (uint32_t k = 0; k < *n; ++k) {
    BigLayout::Entry e;
    auto position = r.u32le();
    auto name = position ? block(r) : std::nullopt;
    auto offset = name ? u64le(r) : std::nullopt;
    auto length = offset ? u64le(r) : std::nullopt;
    auto compressed = length ? r.u8() : std::nullopt;
    if (!compressed || *compressed > 1) return std::nullopt;
    e.position = *position;
    e.name.assign(name->begin(), name->end());
    e.offset = *offset;
    e.length = *length;
    if (*compressed) {
      e.stored = block(r);
      if (!e.stored || e.stored->size() != e.length) return std::nullopt;
    }
    layout.entries.push_back(std::move(e));
  }
  auto packed = block(r);
  if (!packed || !r.atEnd()) return std::nullopt;
  layout.packedFile = std::move(*packed);
  return layout;
}

std::optional<BigLayout> CBig::captureLayout(const std::vector<int32_t>& positions) {
  if (!open_ || (!inMemory_ && !file_)) return std::nullopt;
  auto size = inMemory_ ? std::optional<uint64_t>(image_.size()) : file_->size();
  if (!size || *size > uint64_t(std::numeric_limits<int64_t>::max())) return std::nullopt;
  BigLayout layout;
  layout.wholeCompressed = wholeCompressed_;
  layout.fileSize = *size;
  layout.entryCount = uint32_t(entries_.size());
  layout.dataStart = uint64_t(dataStart_);
  uint8_t field[4];
  if (!readAt(4, field)) return std::nullopt;
  layout.archiveSizeField = loadU32be(field);

  // Free space must hold zeros: bytes an entry's old place keeps until closing count as zero.
  std::vector<std::pair<int64_t, int64_t>> used = uncleared_;
  for (const BigEntry& e : entries_) used.emplace_back(e.dataOffset, e.dataLength);
  uint64_t scanned = 0;
  Bytes chunk;
  for (const auto& [offset, length] : gapsBetween(used, dataStart_, int64_t(*size))) {
    scanned += uint64_t(length);
    if (scanned > kMaxFreeBytesScanned) return std::nullopt;
    for (int64_t at = offset; at < offset + length;) {
      chunk.resize(size_t(std::min<int64_t>(int64_t(kScanChunk), offset + length - at)));
      if (!readAt(uint64_t(at), chunk)) return std::nullopt;
      if (std::any_of(chunk.begin(), chunk.end(), [](uint8_t b) { return b != 0; }))
        return std::nullopt;
      at += int64_t(chunk.size());
    }
  }

  for (int32_t position : positions) {
    if (position < 0 || size_t(position) >= entries_.size()) return std::nullopt;
    const BigEntry& e = entries_[size_t(position)];
    BigLayout::Entry saved{uint32_t(position), e.Name, uint64_t(e.dataOffset),
                           uint64_t(e.dataLength), std::nullopt};
    auto compressed = isCompressed(position);
    if (!compressed) return std::nullopt;
    if (*compressed) {
      saved.stored = Bytes(size_t(e.dataLength));
      if (!readAt(uint64_t(e.dataOffset), *saved.stored)) return std::nullopt;
    }
    layout.entries.push_back(std::move(saved));
  }

  if (wholeCompressed_) {
    // The file as it will stand once closed: the one on the disk unless this session changed
    // the working copy, or the image a restore made exact.
    if (closingImage_) {
      layout.packedFile = *closingImage_;
    } else if (!modified_) {
      auto packed = fs::readFile(OpenedFileCmp);
      if (!packed) return std::nullopt;
      layout.packedFile = std::move(*packed);
    } else {
      return std::nullopt;
    }
  }
  return layout;
}

bool CBig::layoutFits(const BigLayout& layout, const std::vector<BigLayoutContent>& contents) {
  if (!open_ || !writable_ || inMemory_ || !file_ || modified_ || !uncleared_.empty()) return false;
  if (layout.wholeCompressed != wholeCompressed_ || contents.size() != layout.entries.size())
    return false;
  if (layout.entryCount != entries_.size() || layout.dataStart != uint64_t(dataStart_) ||
      layout.fileSize < layout.dataStart || layout.fileSize > uint64_t(kBigMaxArchiveSize))
    return false;
  const int64_t fileSize = int64_t(layout.fileSize);
  std::vector<bool> inLayout(entries_.size(), false);
  for (size_t k = 0; k < layout.entries.size(); ++k) {
    const BigLayout::Entry& e = layout.entries[k];
    if (e.position >= entries_.size() || inLayout[e.position]) return false;
    inLayout[e.position] = true;
    if (entries_[e.position].Name != e.name || EntryByName(e.name) != int32_t(e.position))
      return false;
    if (e.offset < layout.dataStart || e.length > layout.fileSize ||
        e.offset > layout.fileSize - e.length)
      return false;
    for (size_t j = 0; j < k; ++j)
      if (overlap(int64_t(e.offset), int64_t(e.length), int64_t(layout.entries[j].offset),
                  int64_t(layout.entries[j].length)))
        return false;
    // The content must be what the stored bytes hold.
    if (!e.stored) {
      if (contents[k].size() != e.length) return false;
      continue;
    }
    Bytes plain(contents[k].bytes.begin(), contents[k].bytes.end());
    if (contents[k].range) {
      plain.resize(size_t(contents[k].range->length));
      if (!fs::readRange(*contents[k].range, plain)) return false;
    }
    // Put back, the entry is read as compressed only if the archive's own test says so.
    const Bytes& stored = *e.stored;
    if (stored.size() < 2 || !startsCompressed(stored[0], stored[1])) return false;
    auto declared = codec::declaredSize(stored);
    if (!declared || *declared != plain.size() || codec::decompress(stored) != plain) return false;
  }
  // Entries the restore does not touch stay where they are: inside the archive's old size and
  // clear of the places the layout's entries go back to.
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (inLayout[i]) continue;
    const BigEntry& other = entries_[i];
    if (other.dataOffset + other.dataLength > fileSize) return false;
    for (const auto& e : layout.entries)
      if (overlap(other.dataOffset, other.dataLength, int64_t(e.offset), int64_t(e.length)))
        return false;
  }
  if (wholeCompressed_) {
    auto declared = codec::declaredSize(layout.packedFile);
    if (!declared || *declared != layout.fileSize) return false;
  }
  return true;
}

BigLayoutRestore CBig::restoreLayout(const BigLayout& layout,
                                     const std::vector<BigLayoutContent>& contents) {
  if (!layoutFits(layout, contents)) return BigLayoutRestore::NotApplicable;
  return putBackLayout(layout, contents) ? BigLayoutRestore::Restored : BigLayoutRestore::Failed;
}

bool CBig::putBackLayout(const BigLayout& layout, const std::vector<BigLayoutContent>& contents) {
  auto size = file_->size();
  if (!size) return false;
  // Each entry's stored bytes are written where they go before its index record points there,
  // and only where no index record points: an entry whose place is still taken waits for the
  // entry that holds it to go first, or, when none can go, moves behind everything.
  auto writeBytes = [this, &layout, &contents](size_t k, int64_t offset) {
    const BigLayout::Entry& e = layout.entries[k];
    if (offset + int64_t(e.length) > kBigMaxArchiveSize) return false;
    if (e.stored) return writeAt(uint64_t(offset), *e.stored);
    if (!contents[k].range) return writeAt(uint64_t(offset), contents[k].bytes);
    modified_ = true;
    return fs::copyRange(*contents[k].range, *file_, uint64_t(offset)).ok();
  };
  auto writeEntry = [this, &layout, &writeBytes](size_t k, int64_t offset) {
    const BigLayout::Entry& e = layout.entries[k];
    const bool written = writeBytes(k, offset);
    Bytes record(8);
    storeU32be(record.data(), uint32_t(offset));
    storeU32be(record.data() + 4, uint32_t(e.length));
    if (!written || !writeAt(uint64_t(entries_[e.position].indexPosition), record)) return false;
    entries_[e.position].dataOffset = offset;
    entries_[e.position].dataLength = int64_t(e.length);
    return true;
  };
  std::vector<std::pair<int64_t, int64_t>> touched;  // where the layout's entries lay before
  for (const auto& e : layout.entries)
    touched.emplace_back(entries_[e.position].dataOffset, entries_[e.position].dataLength);

  std::vector<bool> moved(layout.entries.size(), false);
  std::vector<size_t> waiting(layout.entries.size());
  for (size_t k = 0; k < waiting.size(); ++k) waiting[k] = k;
  while (!waiting.empty()) {
    auto placeTaken = [this, &layout, &waiting](size_t k) {
      const BigLayout::Entry& e = layout.entries[k];
      return std::any_of(waiting.begin(), waiting.end(), [&](size_t j) {
        const BigEntry& now = entries_[layout.entries[j].position];
        return overlap(int64_t(e.offset), int64_t(e.length), now.dataOffset,
                       std::max<int64_t>(now.dataLength, 1));
      });
    };
    auto free = std::find_if_not(waiting.begin(), waiting.end(), placeTaken);
    if (free != waiting.end()) {
      if (!writeEntry(*free, int64_t(layout.entries[*free].offset))) return false;
      waiting.erase(free);
      continue;
    }
    // Behind every byte any entry or the old archive holds: no layout place lies there.
    int64_t end = std::max<int64_t>(int64_t(*size), int64_t(layout.fileSize));
    for (const BigEntry& e : entries_) end = std::max(end, e.dataOffset + e.dataLength);
    // One not moved yet: entries behind everything take no layout place, so one is left.
    auto first =
        std::find_if(waiting.begin(), waiting.end(), [&moved](size_t j) { return !moved[j]; });
    if (first == waiting.end()) return false;
    const size_t k = *first;
    moved[k] = true;
    if (!writeEntry(k, alignBigOffset(end))) return false;
    touched.emplace_back(entries_[layout.entries[k].position].dataOffset,
                         int64_t(layout.entries[k].length));
  }

  Bytes field(4);
  storeU32be(field.data(), layout.archiveSizeField);
  if (!writeAt(4, field)) return false;
  // What the entries left behind inside the old size is free space again: zero, as it was.
  std::vector<std::pair<int64_t, int64_t>> used;
  for (const BigEntry& e : entries_) used.emplace_back(e.dataOffset, e.dataLength);
  for (const auto& [offset, length] : gapsBetween(used, dataStart_, int64_t(layout.fileSize))) {
    for (const auto& [at, n] : touched) {
      const int64_t from = std::max(offset, at), to = std::min(offset + length, at + n);
      if (from < to && !writeZeros(uint64_t(from), uint64_t(to - from))) return false;
    }
  }
  // The archive's own size, cutting off what an entry moved behind the data left there.
  auto now = file_->size();
  if (!now || (*now != layout.fileSize && !file_->truncate(layout.fileSize))) return false;
  modified_ = true;
  archiveSize_ = layout.archiveSizeField;
  recomputeLastEntry();
  rebuildFreeSegments(int64_t(layout.fileSize));

  if (wholeCompressed_) {
    // The file as it was goes back on closing when the working copy is its very image.
    Bytes image(size_t(layout.fileSize));
    auto plain = codec::decompress(layout.packedFile);
    if (readAt(0, image) && plain && *plain == image) closingImage_ = layout.packedFile;
  }
  return true;
}

}  // namespace tw
