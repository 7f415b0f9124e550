/*
 * Finds out what one place holds, a loose file or an archive entry, reading no more than the
 * caller asked for. A loose file is answered from its size alone, while an archive place goes
 * through an archive that stays open for later reads. The result starts as Unreadable, so each
 * early return that sets no state reports a place that could not be read.
 */
#include "core/game/place_reader.h"

namespace tw {

// Failures are remembered too: a path that could not be opened once stays null for this reader,
// even if it becomes readable later. bigs_ owns the archive, and nothing removes it while the
// reader lives.
CBig* PlaceReader::archive(const fs::Path& path) {
  if (auto it = bigs_.find(path); it != bigs_.end()) return it->second.get();
  if (failed_.count(path)) return nullptr;
  auto big = std::make_unique<CBig>();
  if (!big->OpenBig(path, CBig::Access::ReadOnly)) {
    failed_.insert(path);
    return nullptr;
  }
  return bigs_.emplace(path, std::move(big)).first->second.get();
}

PlaceContent PlaceReader::read(const ScriptTarget& target, PlaceRead what) {
  PlaceContent out;
  if (!target.archive) {
    if (!fs::fileExists(target.path)) {
      out.state = PlaceContent::State::Absent;
      return out;
    }
    // Opened to see that it can be read, not read: its size is all a size needs, and its
    // content is compared where it lies.
    auto file = fs::File::open(target.path, fs::File::Mode::Read);
    auto size = file ? file->size() : std::nullopt;
    if (!size) return out;
    out.state = PlaceContent::State::Present;
    out.storedSize = static_cast<int64_t>(*size);
    out.contentSize = *size;
    if (what == PlaceRead::Content) out.range = fs::FileRange{target.path, 0, *size};
    return out;
  }
  CBig* big = archive(target.path);
  if (!big) return out;
  out.wholeCompressed = big->WholeCompressed();
  out.archiveSize = big->ArchiveSize();
  out.archiveFileSize = fs::fileSize(target.path).value_or(0);
  const int32_t position = big->EntryByName(target.entryName);
  if (position < 0) {
    out.state = PlaceContent::State::NoEntry;
    return out;
  }
  const BigEntry& entry = big->entries()[static_cast<size_t>(position)];
  out.storedSize = entry.dataLength;
  out.lastEntry = position == big->LastEntry();
  auto compressed = big->isCompressed(position);
  if (!compressed) return out;
  out.compressed = *compressed;
  // For a compressed entry Declared stops here, while Sizes goes on to GetData, so one that cannot
  // be decompressed ends as Unreadable.
  if (what != PlaceRead::Content && (!*compressed || what == PlaceRead::Declared)) {
    // A plain entry's size is its stored size, a compressed one's declared by its header:
    // nothing more needs reading.
    auto size = big->declaredContentSize(position);
    if (!size) return out;
    out.state = PlaceContent::State::Present;
    out.contentSize = *size;
    return out;
  }
  if (what == PlaceRead::Content && !*compressed) {
    // Without a range, even a plain entry falls through and is held in memory.
    if (auto range = big->plainEntryRange(target.entryName)) {
      out.state = PlaceContent::State::Present;
      out.contentSize = range->length;
      out.range = std::move(*range);
      return out;
    }
  }
  auto bytes = big->GetData(target.entryName);
  if (!bytes) return out;
  out.state = PlaceContent::State::Present;
  out.contentSize = bytes->size();
  if (what == PlaceRead::Content) out.bytes = std::move(*bytes);
  return out;
}

}  // namespace tw
