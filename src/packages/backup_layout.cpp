/*
 * Lays out a backup as nested chunks before any content is copied, then writes it at positions
 * fixed in advance. BackupLayout::of builds the bytes around the contents and derives each
 * content's place from its size alone. BackupFileWriter expects head, then one entry for each
 * content in order, then tail, and checks this with its counter next_. readBackupSaveTime goes the
 * other way and takes the time text out of a finished file.
 */
#include "packages/backup_layout.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <limits>
#include <sstream>

#include "packages/pkg_writer.h"
#include "platform/byte_reader.h"

namespace tw {

namespace {

constexpr uint64_t kMaxChunkLength = uint64_t(std::numeric_limits<int32_t>::max());
constexpr uint64_t kEntryHeader = 8;

std::string localTimeText() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // The stream takes the global C++ locale, so the form and length of this text can vary; the
  // layout measures the finished chunk instead of assuming a width.
  std::ostringstream text;
  text << std::put_time(&local, "%x %X");
  return text.str();
}

void putHeader(Bytes& out, const char* tag, uint64_t length) {
  out.insert(out.end(), tag, tag + 4);
  appendU32le(out, static_cast<uint32_t>(length));
}

}  // namespace

std::optional<BackupLayout> BackupLayout::of(const ScriptCollection& script,
                                             const SavedArchiveLayouts* archiveLayouts,
                                             std::span<const uint64_t> contentSizes,
                                             const std::string& saveTime) {
  // The root's first children, complete.
  ChunkWriter first;
  first.beginChunk("VERS");
  first.int32(0);
  first.int32(0);
  first.string(saveTime.empty() ? localTimeText() : saveTime);
  first.endChunk();
  first.beginChunk("STNF");
  first.string("BACKUP");
  first.string("BACKUP");
  first.string("BACKUP");
  first.string("alpicd");
  first.int32(-1);
  first.int32(-1);
  first.endChunk();
  first.beginChunk("PICT");
  first.endChunk();
  // Its last ones.
  ChunkWriter last;
  writeScriptChunk(last, script);
  if (archiveLayouts) writeArchiveLayoutsChunk(last, *archiveLayouts);
  if (!first.ok() || !last.ok()) return std::nullopt;

  uint64_t data = 0;  // the "DATA" chunk's length
  for (const uint64_t size : contentSizes) {
    // Each size is tested before it is added and the sum afterwards, so the 64-bit total cannot
    // wrap and the later casts to 32 bits lose nothing.
    if (size > kMaxChunkLength) return std::nullopt;
    data += kEntryHeader + size;
    if (data > kMaxChunkLength) return std::nullopt;
  }
  // A chunk's length leaves out its own 8-byte header: the 8 here is the header of "DATA", while
  // that of "STIX" is not counted.
  const uint64_t root = first.bytes().size() + 8 + data + last.bytes().size();
  if (root > kMaxChunkLength) return std::nullopt;

  BackupLayout layout;
  layout.head_.reserve(8 + first.bytes().size() + 8);
  putHeader(layout.head_, "STIX", root);
  layout.head_.insert(layout.head_.end(), first.bytes().begin(), first.bytes().end());
  putHeader(layout.head_, "DATA", data);
  layout.tail_ = last.take();
  layout.sizes_.assign(contentSizes.begin(), contentSizes.end());
  // The first entry starts right behind the "DATA" header that ends head_. With a head of h bytes
  // and sizes 10 and 0, the entries stand at h and h + 18, and the tail at h + 26.
  uint64_t at = layout.head_.size();
  layout.entryAt_.reserve(contentSizes.size());
  for (const uint64_t size : contentSizes) {
    layout.entryAt_.push_back(at);
    at += kEntryHeader + size;
  }
  layout.tailAt_ = at;
  return layout;
}

std::array<uint8_t, 8> BackupLayout::entryHeader(size_t k) const {
  std::array<uint8_t, 8> header = {'D', 'A', 'E', 'N', 0, 0, 0, 0};
  storeU32le(header.data() + 4, static_cast<uint32_t>(sizes_[k]));
  return header;
}

std::optional<std::string> readBackupSaveTime(fs::File& file) {
  constexpr uint64_t kTextAt = 26;  // root header, VERS header, two Int32, the text's Int16 length
  const auto size = file.size();
  if (!size || *size < kTextAt) return std::nullopt;
  uint8_t head[kTextAt];
  if (!file.readAt(0, head)) return std::nullopt;
  if (std::memcmp(head, "STIX", 4) != 0 || std::memcmp(head + 8, "VERS", 4) != 0)
    return std::nullopt;
  const uint64_t length = uint64_t(head[24]) | uint64_t(head[25]) << 8;
  const uint64_t versEnd = 16 + uint64_t(loadU32le(head + 12));
  // The text must end inside "VERS", and "VERS" inside the file. A 17-byte text in a "VERS" of
  // length 27 just fits: 26 + 17 and 16 + 27 are both 43.
  if (length == 0 || kTextAt + length > versEnd || versEnd > *size) return std::nullopt;
  std::string text(static_cast<size_t>(length), '\0');
  if (!file.readAt(kTextAt,
                   std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data()), text.size())))
    return std::nullopt;
  return text;
}

bool BackupFileWriter::head() {
  return next_ == 0 && file_.writeAt(0, layout_.head());
}

bool BackupFileWriter::entry(const CBinaryData* content) {
  if (next_ >= layout_.entries()) return false;
  // The slot is used up even when the call then fails, so the same entry cannot be tried again.
  // Null content counts as size 0 and gets a header alone.
  const size_t k = next_++;
  const uint64_t size = content ? uint64_t(content->size()) : 0;
  if (size != layout_.contentSize(k)) return false;
  const auto header = layout_.entryHeader(k);
  const uint64_t at = layout_.entryAt(k);
  // Copied straight into the file: a place still in the game is copied from there, so the
  // backup is never held in memory whole.
  return file_.writeAt(at, ByteSpan(header.data(), header.size())) &&
         (!content || content->writeAt(file_, at + kEntryHeader));
}

bool BackupFileWriter::tail() {
  return next_ == layout_.entries() && file_.writeAt(layout_.tailAt(), layout_.tail());
}

bool writeBackupFile(fs::File& file, const BackupLayout& layout, const DataCollection& data,
                     const std::function<void(uint64_t bytes)>& copied) {
  // A wrong number of contents is caught before anything is written; a later failure can leave the
  // file partly written.
  if (data.size() != layout.entries()) return false;
  BackupFileWriter writer(file, layout);
  if (!writer.head()) return false;
  for (const BinaryDataRef& content : data) {
    if (!writer.entry(content.get())) return false;
    // Receives the size of this one content, not a running total, and is not called for null
    // content.
    if (copied && content) copied(uint64_t(content->size()));
  }
  return writer.tail();
}

}  // namespace tw
