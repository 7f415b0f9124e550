#pragma once
// The backup package's layout, in one place: what an installation saves before it overwrites the
// game (the game's content at each place it writes, with a copy of its script) in the plain
// package form. The file is
//
//   "STIX" root
//     "VERS"  Int32 0, Int32 0, String save time
//     "STNF"  "BACKUP" x3, "alpicd", Int32 -1, Int32 -1
//     "PICT"  empty
//     "DATA"  one "DAEN" per saved content, in slot order
//     "SCRP"  one "SCFL"/"SCFS" per script entry
//     "BGLY"  where the saved entries lay in each archive (only when there are any)
//
// The saved contents can be hundreds of megabytes: they are never laid out in memory. The layout
// holds the bytes before the first "DAEN" (the head) and after the last one (the tail), with the
// offsets of every entry, so the file can be streamed to disk and compared against one on disk
// piece by piece.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "packages/binary_data.h"
#include "packages/stadium_entry.h"
#include "platform/file_io.h"

namespace tw {

class BackupLayout {
 public:
  // The layout of a backup of script (and archiveLayouts, when not null) holding contents of the
  // given sizes, saved at saveTime (empty: the local time now). nullopt when a text is too long
  // to store or the file would exceed 2 GiB - 1 bytes.
  static std::optional<BackupLayout> of(const ScriptCollection& script,
                                        const SavedArchiveLayouts* archiveLayouts,
                                        std::span<const uint64_t> contentSizes,
                                        const std::string& saveTime);

  // Every byte before the first entry's header: the root's header, "VERS", "STNF", "PICT" and
  // the header of "DATA".
  ByteSpan head() const { return head_; }
  // Every byte after the last entry: "SCRP" and "BGLY".
  ByteSpan tail() const { return tail_; }
  size_t entries() const { return sizes_.size(); }
  uint64_t contentSize(size_t k) const { return sizes_[k]; }
  // Where entry k's "DAEN" header begins; its content follows the 8 header bytes.
  uint64_t entryAt(size_t k) const { return entryAt_[k]; }
  // Where the tail begins.
  uint64_t tailAt() const { return tailAt_; }
  uint64_t fileSize() const { return tailAt_ + tail_.size(); }
  // The 8 header bytes of entry k.
  std::array<uint8_t, 8> entryHeader(size_t k) const;

 private:
  Bytes head_;
  Bytes tail_;
  std::vector<uint64_t> sizes_;
  std::vector<uint64_t> entryAt_;
  uint64_t tailAt_ = 0;
};

// The save time a backup file carries in its "VERS" chunk, the first child of its root. nullopt
// when the file does not begin that way.
std::optional<std::string> readBackupSaveTime(fs::File& file);

// Writes a backup into a file front to back: the head, each entry's header and content in slot
// order, then the tail. Every write goes through the file at the offset the layout gives it.
class BackupFileWriter {
 public:
  BackupFileWriter(fs::File& file, const BackupLayout& layout) : file_(file), layout_(layout) {}

  // The head. False when the file could not be written.
  [[nodiscard]] bool head();
  // The next entry: its header, then content's bytes copied from where they lie (a buffer held
  // in memory, or a range of a file). content null: an entry of size 0. False when the content's
  // size is not the one laid out, there is no entry left, or a read or write failed.
  [[nodiscard]] bool entry(const CBinaryData* content);
  // The tail, once every entry is written. False otherwise, or when the write failed.
  [[nodiscard]] bool tail();

 private:
  fs::File& file_;
  const BackupLayout& layout_;
  size_t next_ = 0;
};

// The whole file: head, every content of data (one per entry of layout), tail. copied is told
// the size of each content once it is in the file.
[[nodiscard]] bool writeBackupFile(fs::File& file, const BackupLayout& layout,
                                   const DataCollection& data,
                                   const std::function<void(uint64_t bytes)>& copied = {});

}  // namespace tw
