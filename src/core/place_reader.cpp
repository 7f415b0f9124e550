/*
 * Looks up what a script target holds, as content or as sizes only. read() handles loose files
 * itself and gets archives from archive(), which keeps them open for later entries. The result
 * starts as Unreadable, so a return that sets no state reports a failure.
 */
#include "core/place_reader.h"

namespace tw {

// The pointer belongs to bigs_ and lives as long as the reader. A path that failed to open is not
// tried again by this reader.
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

PlaceContent PlaceReader::read(const ScriptTarget& target, bool keepBytes) {
  PlaceContent out;
  if (!target.archive) {
    if (!fs::fileExists(target.path)) {
      out.state = PlaceContent::State::Absent;
      return out;
    }
    // Read even when only the size is wanted, so that a file which exists but cannot be read stays
    // Unreadable.
    auto bytes = fs::readFile(target.path);
    if (!bytes) return out;
    out.state = PlaceContent::State::Present;
    out.storedSize = static_cast<int64_t>(bytes->size());
    out.contentSize = bytes->size();
    if (keepBytes) out.bytes = std::move(*bytes);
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
  if (!keepBytes && !*compressed) {
    // A plain entry's size is its stored size: nothing needs reading.
    out.state = PlaceContent::State::Present;
    out.contentSize = static_cast<uint64_t>(entry.dataLength);
    return out;
  }
  // A compressed entry comes here even without keepBytes, because its content size is known only
  // once unpacked: 400 bytes stored and 1000 unpacked give storedSize 400 and contentSize 1000.
  auto bytes = big->GetData(target.entryName);
  if (!compressed || !bytes) return out;
  out.compressed = *compressed;
  out.state = PlaceContent::State::Present;
  out.contentSize = bytes->size();
  if (keepBytes) out.bytes = std::move(*bytes);
  return out;
}

}  // namespace tw
