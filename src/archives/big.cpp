#include "archives/big.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <system_error>

#include "codec/codec.h"

namespace tw {

bool startsCompressed(uint8_t b0, uint8_t b1) {
  return (b0 == 0x10 || b0 == 0x90) && b1 == 0xFB;
}

Bytes compressForArchive(ByteSpan data) {
  return codec::compress(data, codec::Level::Default, codec::machineThreads());
}

namespace {

constexpr uint8_t kMagic[4] = {'B', 'I', 'G', 'F'};
constexpr size_t kHeaderSize = 16;
constexpr size_t kMinRecordSize = 9;  // two numbers and the zero byte of an empty name
constexpr size_t kIndexChunk = size_t{256} * 1024;
constexpr size_t kZeroChunk = size_t{1024} * 1024;

// Takes [offset, offset + length) out of a list of spans (offset, length), cutting the spans it
// overlaps.
void removeSpan(std::vector<std::pair<int64_t, int64_t>>& spans, int64_t offset, int64_t length) {
  const int64_t end = offset + length;
  std::vector<std::pair<int64_t, int64_t>> kept;
  for (const auto& [at, n] : spans) {
    if (at + n <= offset || end <= at) {
      kept.emplace_back(at, n);
      continue;
    }
    if (at < offset) kept.emplace_back(at, offset - at);
    if (end < at + n) kept.emplace_back(end, at + n - end);
  }
  spans = std::move(kept);
}

using ReadFn = std::function<bool(uint64_t offset, std::span<uint8_t> out)>;

// Reads the index sequentially through a window that is refilled in large chunks, so a name
// costs the scan of its own bytes however long it is.
class IndexCursor {
 public:
  IndexCursor(ReadFn read, uint64_t start, uint64_t fileSize)
      : read_(std::move(read)), base_(start), fileSize_(fileSize) {}

  bool readError() const { return readError_; }
  uint64_t offset() const { return base_ + pos_; }

  std::optional<uint32_t> u32be() {
    if (!ensure(4)) return std::nullopt;
    ByteReader reader(ByteSpan(buf_).subspan(pos_));
    auto v = reader.u32be();
    pos_ += 4;
    return v;
  }

  // The bytes before the next zero byte; the zero is consumed. nullopt when the file ends first.
  std::optional<std::string> cstring() {
    size_t scanned = 0;  // bytes after pos_ known to hold no zero
    for (;;) {
      ByteReader reader(ByteSpan(buf_).subspan(pos_));
      if (reader.remaining() > scanned) {
        const uint8_t* from = buf_.data() + pos_ + scanned;
        if (const void* zero = std::memchr(from, 0, reader.remaining() - scanned)) {
          size_t len = size_t(static_cast<const uint8_t*>(zero) - (buf_.data() + pos_));
          auto text = reader.cstring();
          if (!text || text->size() != len) return std::nullopt;
          pos_ += len + 1;
          return text;
        }
        scanned = reader.remaining();
      }
      if (!ensure(scanned + 1)) return std::nullopt;
    }
  }

 private:
  // Makes at least n bytes available after pos_; false at the end of the file or on an error.
  bool ensure(size_t n) {
    if (buf_.size() - pos_ >= n) return true;
    // Drop what has been consumed, then read on.
    buf_.erase(buf_.begin(), buf_.begin() + std::ptrdiff_t(pos_));
    base_ += pos_;
    pos_ = 0;
    const uint64_t have = base_ + buf_.size();
    if (have >= fileSize_) return false;
    const uint64_t want = std::max<uint64_t>(n - buf_.size(), kIndexChunk);
    const size_t take = size_t(std::min<uint64_t>(want, fileSize_ - have));
    const size_t old = buf_.size();
    buf_.resize(old + take);
    if (!read_(have, std::span<uint8_t>(buf_).subspan(old))) {
      readError_ = true;
      buf_.resize(old);
      return false;
    }
    return buf_.size() - pos_ >= n;
  }

  ReadFn read_;
  uint64_t base_;
  uint64_t fileSize_;
  Bytes buf_;
  size_t pos_ = 0;
  bool readError_ = false;
};

void storeBe(Bytes& out, size_t at, int64_t value) {
  storeU32be(out.data() + at, uint32_t(value));
}

// Clears the read-only state of an archive that is about to be edited (the owner gets write
// permission; on Windows this clears the read-only attribute) and gives the mode it had, so it
// can be put back once the archive is closed. Failures show up when the file is opened for
// writing.
std::optional<std::filesystem::perms> makeWritable(const fs::Path& path) {
  namespace stdfs = std::filesystem;
  std::error_code ec;
  stdfs::file_status st = stdfs::status(path, ec);
  if (ec || !stdfs::is_regular_file(st)) return std::nullopt;
  if ((st.permissions() & stdfs::perms::owner_write) != stdfs::perms::none) return std::nullopt;
  stdfs::permissions(path, stdfs::perms::owner_write, stdfs::perm_options::add, ec);
  return st.permissions();
}

}  // namespace

void CBig::restoreMode() {
  if (!originalMode_) return;
  // The archive may have been replaced by a new file (written back compressed as a whole): it
  // gets the mode the old one had.
  std::error_code ec;
  std::filesystem::permissions(modePath_, *originalMode_, std::filesystem::perm_options::replace,
                               ec);
  originalMode_.reset();
}

CBig::~CBig() {
  restoreMode();
  if (!open_) return;
  if (wholeCompressed_ && writable_) {
    // Dropped without CloseBig: the archive is left as it was. A changed working copy is kept,
    // so the changes are not thrown away; an unchanged one is removed.
    if (!modified_) {
      (void)discardWorkingCopy();
      return;
    }
  }
  if (file_) (void)file_->close();
}

bool CBig::readAt(uint64_t offset, std::span<uint8_t> out) {
  if (inMemory_) {
    if (offset > image_.size() || out.size() > image_.size() - offset) return false;
    std::copy_n(image_.begin() + std::ptrdiff_t(offset), out.size(), out.begin());
    return true;
  }
  return file_ && kept(file_->readAt(offset, out));
}

bool CBig::writeAt(uint64_t offset, ByteSpan data) {
  if (!writable_ || !file_) return false;
  modified_ = true;
  closingImage_.reset();
  return data.empty() || kept(file_->writeAt(offset, data));
}

bool CBig::writeZeros(uint64_t offset, uint64_t length) {
  if (length == 0) return true;
  if (!inMemory_) {
    if (!writable_ || !file_) return false;
    modified_ = true;
    closingImage_.reset();
    return kept(file_->zeroRange(offset, length));
  }
  const Bytes zeros(size_t(std::min<uint64_t>(length, kZeroChunk)), 0);
  while (length > 0) {
    const size_t n = size_t(std::min<uint64_t>(length, zeros.size()));
    if (!writeAt(offset, ByteSpan(zeros).first(n))) return false;
    offset += n;
    length -= n;
  }
  return true;
}

bool CBig::kept(const Status& status) {
  if (!status.ok() && !fault_) fault_ = status.error();
  return status.ok();
}

BigOpenResult CBig::OpenBig(const fs::Path& Filename, Access access) {
  if (open_) return openFailure(Filename);  // one archive per object
  fault_.reset();
  Outcome outcome = openImpl(Filename, access);
  if (outcome == Outcome::Ok) {
    open_ = true;
    return Done{};
  }
  // Nothing of a failed open stays behind: no handle, no working copy, no index, no changed mode.
  restoreMode();
  if (wholeCompressed_ && writable_)
    (void)discardWorkingCopy();
  else if (file_)
    (void)file_->close();
  file_.reset();
  image_.clear();
  inMemory_ = writable_ = wholeCompressed_ = false;
  OpenedFile = Filename;
  OpenedFileCmp.clear();
  byName_.clear();
  entries_.clear();
  freeSegments_.Clear();
  if (outcome == Outcome::RunTimeError) SuppressError = true;
  return openFailure(Filename);
}

BigOpenError CBig::openFailure(const fs::Path& Filename) const {
  // The system's cause when a file step failed; 0 when the content was at fault.
  const int code = fault_ ? fault_->code : 0;
  return {SuppressError ? BigOpenFault::RunTime : BigOpenFault::NotBig, {"open", Filename, code}};
}

CBig::Outcome CBig::openImpl(const fs::Path& Filename, Access access) {
  OpenedFile = Filename;
  OpenedFileCmp.clear();
  const bool wantWrite = access == Access::ReadWrite;
  if (wantWrite) {
    originalMode_ = makeWritable(Filename);
    modePath_ = Filename;
  }
  if (!openFile(Filename, wantWrite ? fs::File::Mode::ReadWrite : fs::File::Mode::Read))
    return Outcome::RunTimeError;
  auto size = file_->size();
  if (!size) return Outcome::RunTimeError;

  uint8_t head[kHeaderSize] = {};
  const size_t headLen = size_t(std::min<uint64_t>(*size, kHeaderSize));
  if (!kept(file_->readAt(0, std::span<uint8_t>(head, headLen)))) return Outcome::RunTimeError;

  if (headLen >= 2 && codec::hasHeader(std::span<const uint8_t>(head, headLen))) {
    // Compressed as a whole: decompress, check, and only then make the working copy.
    if (*size > uint64_t(kBigMaxArchiveSize)) return Outcome::NotBig;
    Bytes packed(static_cast<size_t>(*size));
    if (!kept(file_->readAt(0, packed))) return Outcome::RunTimeError;
    (void)file_->close();
    file_.reset();
    auto declared = codec::declaredSize(packed);
    if (!declared || *declared > uint64_t(kBigMaxArchiveSize)) return Outcome::NotBig;
    auto plain = codec::decompress(packed);
    if (!plain) return Outcome::NotBig;
    packed = Bytes();
    image_ = std::move(*plain);
    inMemory_ = true;
    wholeCompressed_ = true;
    Outcome parsed = loadIndex(image_.size());
    if (parsed != Outcome::Ok) return parsed;
    OpenedFileCmp = Filename;
    if (!wantWrite) return Outcome::Ok;
    // The working copy lives beside the archive under a name of its own, so a copy kept after
    // a failed close is never overwritten by a later open.
    OpenedFile = fs::siblingTempPath(Filename);
    if (!openFile(OpenedFile, fs::File::Mode::CreateNew)) return Outcome::RunTimeError;
    writable_ = true;  // from here on a failure removes the working copy
    if (!kept(file_->writeAt(0, image_))) return Outcome::RunTimeError;
    image_ = Bytes();
    inMemory_ = false;
    return Outcome::Ok;
  }

  Outcome parsed = loadIndex(*size);
  if (parsed == Outcome::Ok) writable_ = wantWrite;
  return parsed;
}

CBig::Outcome CBig::loadIndex(uint64_t fileSize) {
  if (fileSize < kHeaderSize) return Outcome::NotBig;
  uint8_t head[kHeaderSize];
  if (!readAt(0, head)) return Outcome::RunTimeError;
  if (std::memcmp(head, kMagic, 4) != 0) return Outcome::NotBig;
  ByteReader header(ByteSpan(head, kHeaderSize));
  header.skip(4);
  const uint32_t archiveSize = *header.u32be();
  const uint32_t count = *header.u32be();
  const uint32_t headerLength = *header.u32be();

  // An index that cannot fit the file is refused before anything is sized from it.
  if (headerLength > fileSize) return Outcome::NotBig;
  if (count > (fileSize - kHeaderSize) / kMinRecordSize || count > uint32_t(INT32_MAX))
    return Outcome::NotBig;

  std::vector<BigEntry> entries(count);
  IndexCursor cursor([this](uint64_t off, std::span<uint8_t> out) { return readAt(off, out); },
                     kHeaderSize, fileSize);
  for (BigEntry& entry : entries) {
    entry.indexPosition = int64_t(cursor.offset());
    auto offset = cursor.u32be();
    auto length = offset ? cursor.u32be() : std::nullopt;
    auto name = length ? cursor.cstring() : std::nullopt;
    if (!name) return cursor.readError() ? Outcome::RunTimeError : Outcome::NotBig;
    if (uint64_t(*offset) + *length > fileSize) return Outcome::NotBig;
    entry.dataOffset = *offset;
    entry.dataLength = *length;
    entry.Name = std::move(*name);
  }
  const int64_t indexEnd = int64_t(cursor.offset());
  // Data inside the header or the index would have its bytes zeroed and handed out again.
  for (const BigEntry& entry : entries)
    if (entry.dataLength > 0 && entry.dataOffset < indexEnd) return Outcome::NotBig;

  archiveSize_ = archiveSize;
  headerLength_ = headerLength;
  dataStart_ = std::max<int64_t>(headerLength, indexEnd);
  byName_.clear();
  entries_ = std::move(entries);
  byName_.reserve(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) byName_.emplace(entries_[i].Name, int32_t(i));

  rebuildFreeSegments(int64_t(fileSize));
  recomputeLastEntry();
  return Outcome::Ok;
}

void CBig::rebuildFreeSegments(int64_t fileSize) {
  freeSegments_.Clear();
  freeSegments_.AddFreeSegment(dataStart_, fileSize - dataStart_);
  for (const BigEntry& entry : entries_) {
    // An entry that straddles segments (it overlaps another entry) is still kept out of them.
    if (!freeSegments_.TakeSpan(entry.dataOffset, entry.dataLength))
      freeSegments_.excludeSpan(entry.dataOffset, entry.dataLength);
  }
}

void CBig::recomputeLastEntry() {
  int64_t greatest = 0;
  lastEntry_ = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].dataOffset > greatest) {
      greatest = entries_[i].dataOffset;
      lastEntry_ = int32_t(i);
    }
  }
}

int64_t CBig::dataEndExcept(int32_t skip) const {
  int64_t end = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (int32_t(i) == skip || entries_[i].dataLength == 0) continue;
    end = std::max(end, entries_[i].dataOffset + entries_[i].dataLength);
  }
  return end;
}

bool CBig::overlapsOther(int32_t position, int64_t offset, int64_t length) const {
  if (length == 0) return false;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const BigEntry& other = entries_[i];
    if (int32_t(i) == position || other.dataLength == 0) continue;
    if (other.dataOffset < offset + length && offset < other.dataOffset + other.dataLength)
      return true;
  }
  return false;
}

int32_t CBig::EntryByName(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? -1 : it->second;
}

std::optional<bool> CBig::isCompressed(int32_t position) {
  if (!open_ || position < 0 || size_t(position) >= entries_.size()) return std::nullopt;
  const BigEntry& entry = entries_[size_t(position)];
  // Fewer than two stored bytes cannot hold a header; reading on would look at the next entry.
  if (entry.dataLength < 2) return false;
  uint8_t sig[2];
  if (!readAt(uint64_t(entry.dataOffset), sig)) return std::nullopt;
  return startsCompressed(sig[0], sig[1]);
}

std::optional<uint64_t> CBig::declaredContentSize(int32_t position) {
  auto compressed = isCompressed(position);
  if (!compressed) return std::nullopt;
  const BigEntry& entry = entries_[size_t(position)];
  if (!*compressed) return uint64_t(entry.dataLength);
  // The longest 10FB header: flags and signature, two 4-byte size fields.
  uint8_t header[10];
  const size_t n = size_t(std::min<int64_t>(entry.dataLength, int64_t(sizeof header)));
  if (!readAt(uint64_t(entry.dataOffset), std::span<uint8_t>(header, n))) return std::nullopt;
  return codec::declaredSize(std::span<const uint8_t>(header, n));
}

std::optional<Bytes> CBig::readEntry(int32_t position) {
  if (!open_ || position < 0 || size_t(position) >= entries_.size()) return std::nullopt;
  const BigEntry& entry = entries_[size_t(position)];
  const size_t n = size_t(entry.dataLength);
  auto compressed = isCompressed(position);
  if (!compressed) return std::nullopt;
  if (*compressed) {
    // The stored bytes are only decompressed: read into a buffer that is not zero-filled first.
    std::unique_ptr<uint8_t[]> stored(new uint8_t[n]);
    const std::span<uint8_t> data(stored.get(), n);
    if (!readAt(uint64_t(entry.dataOffset), data)) return std::nullopt;
    auto declared = codec::declaredSize(data);
    if (!declared || *declared > uint64_t(kBigMaxArchiveSize)) return std::nullopt;
    return codec::decompress(data);
  }
  Bytes data(n);
  if (!data.empty() && !readAt(uint64_t(entry.dataOffset), data)) return std::nullopt;
  return data;
}

std::optional<Bytes> CBig::GetData(std::string_view name) {
  if (!open_) return std::nullopt;
  int32_t i = EntryByName(name);
  if (i < 0) return Bytes();
  return readEntry(i);
}

Status CBig::getDataInto(std::string_view name,
                         const std::function<std::span<uint8_t>(size_t)>& buffer) {
  if (!open_) return Error{"read", archivePath(), EBADF};
  fault_.reset();
  // A failed read carries the system's cause; an entry that does not decode, or a buffer that
  // cannot be had, carries none.
  const auto failed = [this] { return Error{"read", archivePath(), fault_ ? fault_->code : 0}; };
  const int32_t i = EntryByName(name);
  if (i < 0) {
    buffer(0);
    return {};
  }
  const BigEntry& entry = entries_[size_t(i)];
  auto compressed = isCompressed(i);
  if (!compressed) return failed();
  if (*compressed) {
    auto plain = readEntry(i);
    if (!plain) return failed();
    std::span<uint8_t> out = buffer(plain->size());
    if (out.size() != plain->size()) return failed();
    std::copy(plain->begin(), plain->end(), out.begin());
    return {};
  }
  std::span<uint8_t> out = buffer(size_t(entry.dataLength));
  if (out.size() != size_t(entry.dataLength)) return failed();
  if (!out.empty() && !readAt(uint64_t(entry.dataOffset), out)) return failed();
  return {};
}

std::optional<fs::FileRange> CBig::plainEntryRange(std::string_view name) {
  if (!open_ || inMemory_ || !file_) return std::nullopt;
  const int32_t i = EntryByName(name);
  if (i < 0) return std::nullopt;
  auto compressed = isCompressed(i);
  if (!compressed || *compressed) return std::nullopt;
  const BigEntry& entry = entries_[size_t(i)];
  return fs::FileRange{OpenedFile, uint64_t(entry.dataOffset), uint64_t(entry.dataLength)};
}

BigSetResult CBig::SetData(std::string_view name, ByteSpan content) {
  if (!open_) return BigSetResult::Failed;
  const int32_t i = EntryByName(name);
  if (i < 0) return BigSetResult::NoSuchEntry;
  if (!writable_) return BigSetResult::Failed;

  auto compressed = isCompressed(i);
  if (!compressed) return BigSetResult::Failed;
  Bytes packed;
  ByteSpan data = content;
  if (*compressed) {
    // Compressed before anything is written: a failure here leaves the archive untouched.
    packed = compressForArchive(content);
    data = packed;
  }
  return placeStored(i, *compressed, data);
}

BigSetResult CBig::placeStored(int32_t i, bool compressed, ByteSpan data) {
  if (compressed && (data.size() < 2 || !startsCompressed(data[0], data[1])))
    return BigSetResult::Failed;
  return place(i, int64_t(data.size()),
               [this, data](uint64_t offset) { return writeAt(offset, data); });
}

BigSetResult CBig::setDataFrom(std::string_view name, const fs::FileRange& content) {
  return setDataFromRange(name, content, std::nullopt);
}

BigSetResult CBig::setPackedDataFrom(std::string_view name, const fs::FileRange& content,
                                     ByteSpan packed) {
  return setDataFromRange(name, content, packed);
}

BigSetResult CBig::setDataFromRange(std::string_view name, const fs::FileRange& content,
                                    std::optional<ByteSpan> packed) {
  if (!open_) return BigSetResult::Failed;
  const int32_t i = EntryByName(name);
  if (i < 0) return BigSetResult::NoSuchEntry;
  if (!writable_ || content.length > uint64_t(kBigMaxArchiveSize)) return BigSetResult::Failed;

  auto compressed = isCompressed(i);
  if (!compressed) return BigSetResult::Failed;
  if (*compressed && packed) return placeStored(i, true, *packed);
  if (*compressed) {
    // Only a compressed entry is held whole, while it is compressed. The read overwrites every
    // byte, so the buffer is not zero-filled first.
    const size_t n = size_t(content.length);
    std::unique_ptr<uint8_t[]> plain;
    try {
      plain.reset(new uint8_t[n]);
    } catch (const std::bad_alloc&) {
      return BigSetResult::Failed;
    }
    const std::span<uint8_t> bytes(plain.get(), n);
    if (!fs::readRange(content, bytes)) return BigSetResult::Failed;
    return SetData(name, bytes);
  }
  return place(i, int64_t(content.length), [this, &content](uint64_t offset) {
    if (!writable_ || !file_) return false;
    modified_ = true;
    closingImage_.reset();
    return fs::copyRange(content, *file_, offset).ok();
  });
}

BigSetResult CBig::place(int32_t i, int64_t n, const std::function<bool(uint64_t)>& write) {
  const BigEntry old = entries_[size_t(i)];

  // The last entry is rewritten where it lies, unless another entry's data reaches past its
  // start (shared or overlapping bytes) or it lies inside the index: then it moves like any other.
  const bool inPlace =
      i == lastEntry_ && old.dataOffset >= dataStart_ && dataEndExcept(i) <= old.dataOffset;
  int64_t newOffset;
  bool appended = false;
  if (inPlace) {
    newOffset = old.dataOffset;
  } else if (n == 0) {
    // An empty entry needs no room: it keeps its offset, which lies inside the file, and lets
    // its old bytes go. Put behind the end of the data it would point past the end of the file,
    // since nothing is written there to make the file that long.
    newOffset = old.dataOffset;
  } else {
    const int64_t o = freeSegments_.AllocateSpan(n);
    if (o != -1) {
      newOffset = alignBigOffset(o);
    } else {
      // Behind every entry's data (its own old bytes included: they may be shared).
      const BigEntry& last = entries_[size_t(lastEntry_)];
      int64_t end = std::max({last.dataOffset + last.dataLength, dataEndExcept(-1), dataStart_});
      newOffset = alignBigOffset(end);
      appended = true;
    }
  }
  if (newOffset + n > kBigMaxArchiveSize) return BigSetResult::Failed;

  // New bytes first, then the header and the index record that point to them, and only then
  // are the old bytes let go: a failure on the way never leaves the index pointing at lost data.
  if (!write(uint64_t(newOffset))) return BigSetResult::Failed;
  if (inPlace && n < old.dataLength &&
      !writeZeros(uint64_t(old.dataOffset + n), uint64_t(old.dataLength - n)))
    return BigSetResult::Failed;

  const int64_t newEnd = newOffset + n;
  if (appended || (inPlace && newEnd > archiveSize_)) {
    Bytes size(4);
    storeBe(size, 0, newEnd);
    if (!writeAt(4, size)) return BigSetResult::Failed;
    archiveSize_ = newEnd;
  }
  Bytes record(8);
  storeBe(record, 0, newOffset);
  storeBe(record, 4, n);
  if (!writeAt(uint64_t(old.indexPosition), record)) return BigSetResult::Failed;

  BigEntry& entry = entries_[size_t(i)];
  entry.dataOffset = newOffset;
  entry.dataLength = n;
  freeSegments_.excludeSpan(newOffset, n);
  removeSpan(uncleared_, newOffset, n);
  recomputeLastEntry();

  // The old bytes are zeroed when the archive is closed, before its flush, not here: the next
  // entry that moves often goes into the space this one left (the first free segment large
  // enough), and zeroing bytes that are written over next costs the disk as much as writing
  // them. Waiting weakens no step of the order above: the old bytes already lie in free space
  // that no index record points at, nothing reads free space before the close (a whole-
  // compressed archive is compressed after the clearing), and the closed archive holds the
  // same bytes as if they had been zeroed at once. A cut before the close leaves old bytes in
  // free space, as a cut between the index record and the clearing always could; every entry
  // is whole either way.
  if (!inPlace && old.dataLength > 0 && !overlapsOther(i, old.dataOffset, old.dataLength)) {
    freeSegments_.AddFreeSegment(old.dataOffset, old.dataLength);
    uncleared_.emplace_back(old.dataOffset, old.dataLength);
  }
  return BigSetResult::Written;
}

bool CBig::clearFreedBytes() {
  // In file order, touching spans joined: one clearing call for each stretch.
  std::sort(uncleared_.begin(), uncleared_.end());
  bool ok = true;
  for (size_t k = 0; k < uncleared_.size();) {
    const int64_t start = uncleared_[k].first;
    int64_t end = start + uncleared_[k].second;
    for (++k; k < uncleared_.size() && uncleared_[k].first <= end; ++k)
      end = std::max(end, uncleared_[k].first + uncleared_[k].second);
    ok = writeZeros(uint64_t(start), uint64_t(end - start)) && ok;
  }
  uncleared_.clear();
  return ok;
}

bool CBig::discardWorkingCopy() {
  if (file_) (void)file_->close();
  file_.reset();
  // Only ever the working copy: never the archive it was made from.
  if (OpenedFileCmp.empty() || OpenedFile == OpenedFileCmp) return true;
  const Status removed = fs::removeFile(OpenedFile);
  if (removed.ok() || !removed.error().diskFailed()) return true;
  (void)kept(removed);
  return false;
}

bool CBig::openFile(const fs::Path& path, fs::File::Mode mode) {
  Expected<fs::File> opened = fs::File::open(path, mode);
  if (!opened) {
    kept(opened.status());
    return false;
  }
  file_ = std::move(*opened);
  return true;
}

Error CBig::closeFailure() const {
  // The system's cause of the first file step of the close that failed.
  return Error{"close", archivePath(), fault_ ? fault_->code : 0};
}

Status CBig::CloseBig() {
  Status closed = closeFile();
  restoreMode();
  return closed;
}

Status CBig::closeFile() {
  if (!open_) return {};
  open_ = false;
  fault_.reset();
  if (inMemory_ || !writable_) {
    image_ = Bytes();
    if (file_) (void)file_->close();
    file_.reset();
    return {};
  }
  const bool cleared = clearFreedBytes();
  if (!wholeCompressed_) {
    // Flushed even when the clearing failed: the entries written are what must be on the disk.
    const bool flushed = !modified_ || kept(file_->flush());
    const bool closed = kept(file_->close());
    const bool ok = cleared && flushed && closed;
    file_.reset();
    if (!ok) return closeFailure();
    return {};
  }
  if (!modified_) {
    // Nothing changed: the archive keeps its own bytes. A working copy that stays behind is a
    // stray file in the game's folder: the close says so, so the work is not taken as whole.
    if (!discardWorkingCopy()) return closeFailure();
    return {};
  }
  bool ok = false;
  if (auto size = cleared ? file_->size() : std::nullopt) {
    Bytes image(static_cast<size_t>(*size));
    if (kept(file_->readAt(0, image))) {
      Bytes packed = closingImage_ ? std::move(*closingImage_) : compressForArchive(image);
      image = Bytes();
      ok = codec::hasHeader(packed) && kept(fs::writeFileAtomic(OpenedFileCmp, packed));
    }
  }
  if (!ok) {
    // The archive stands as it was; the working copy keeps the changes.
    Error failure = closeFailure();
    (void)file_->flush();
    (void)file_->close();
    file_.reset();
    return failure;
  }
  // The archive holds the changes; a working copy that stays behind is a stray file all the same.
  if (!discardWorkingCopy()) return closeFailure();
  return {};
}

}  // namespace tw
