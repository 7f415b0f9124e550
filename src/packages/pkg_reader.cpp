#include "packages/pkg_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>

#include "packages/envelope_inflater.h"
#include "platform/codepage.h"
#include "platform/file_io.h"

namespace tw {

namespace {

constexpr size_t kHeaderSize = 8;
constexpr size_t kMaxStringField = 2 + 32767;
// The largest preview picture file taken: far above any preview a package carries, and small
// enough that a picture chunk claiming gigabytes is refused before it is read.
constexpr int32_t kMaxPictureBytes = 64 << 20;
// The most bytes the fixed fields of a chunk can take; extra bytes after them are not read.
constexpr uint64_t kMaxStnfFields = 4 * kMaxStringField + 8;
constexpr uint64_t kMaxScriptFields = 3 * kMaxStringField + 8;
// A language's name record kept by a base package made from the game: its code, length field
// and a text far longer than any stadium name.
constexpr int32_t kMaxStoredNameChunk = 64 + 8192;
// What a read into the window reads when the record's pictures are not read: a page, which holds
// the record's first chunks; the headers past the pictures and the script then take one each (the
// script alone when the caller gives the layout, CPkgReader::knownLayout).
constexpr size_t kSmallReadAhead = 4 << 10;

// Where the package bytes come from: the file itself (plain form) or the decompressed image.
class Source {
 public:
  virtual ~Source() = default;
  virtual uint64_t size() const = 0;
  virtual bool read(uint64_t offset, std::span<uint8_t> out) = 0;
  // The n bytes at offset, to be parsed at once: valid until the next call on this source.
  // nullopt when they cannot be read.
  virtual std::optional<ByteSpan> view(uint64_t offset, size_t n) {
    scratch_.resize(n);
    if (!read(offset, scratch_)) return std::nullopt;
    return ByteSpan(scratch_);
  }
  // Reads length bytes from offset and drops them: whether they can all be read.
  virtual bool readThrough(uint64_t offset, uint64_t length) = 0;
  // The file the bytes are read from; null when they are in memory.
  virtual const fs::Path* file() const { return nullptr; }
  // The stamp of the version of file() the bytes are read from; nullopt when unknown.
  virtual std::optional<fs::FileStamp> stamp() const { return std::nullopt; }
  // Whether bytes once read can be read again (false: reads only move forward).
  virtual bool rereads() const { return true; }

 private:
  Bytes scratch_;
};

// Reads the file through a small window, so the many short reads of headers and fields cost
// one system call per window rather than one each; payloads at least a window long are read
// directly in one transfer. Short fields are parsed in the window itself, without a copy.
// A read window left by the last source of this thread. A scan loads hundreds of records one
// after the other; a window allocated afresh each time is memory the allocator hands back to the
// system in between, and the system then clears new pages for the next one.
thread_local std::unique_ptr<uint8_t[]> t_spareWindow;

class FileSource : public Source {
 public:
  static constexpr size_t kWindow = 64 << 10;

  FileSource(fs::File& file, uint64_t size) : file_(file), size_(size) {}
  // How much a read into the window reads (at least what is asked, at most kWindow). A record
  // whose pictures are not read needs only its chunk headers and short fields, which lie in a
  // few small spans of the file: reading a whole window at each would copy tens of kilobytes
  // of pictures nobody looks at.
  void setReadAhead(size_t bytes) { readAhead_ = std::clamp<size_t>(bytes, 1, kWindow); }
  ~FileSource() override {
    if (window_ && !t_spareWindow) t_spareWindow = std::move(window_);
  }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  uint64_t size() const override { return size_; }
  bool read(uint64_t offset, std::span<uint8_t> out) override {
    if (offset > size_ || out.size() > size_ - offset) return false;
    if (out.empty()) return true;
    if (out.size() >= kWindow) return track(file_.readAt(offset, out).ok());
    if (!cover(offset, out.size())) return false;
    std::memcpy(out.data(), window_.get() + (offset - windowStart_), out.size());
    return true;
  }

  std::optional<ByteSpan> view(uint64_t offset, size_t n) override {
    if (offset > size_ || n > size_ - offset) return std::nullopt;
    if (n == 0 || n >= kWindow) return Source::view(offset, n);
    if (!cover(offset, n)) return std::nullopt;
    return ByteSpan(window_.get() + (offset - windowStart_), n);
  }

  bool readThrough(uint64_t offset, uint64_t length) override {
    if (offset > size_ || length > size_ - offset) return false;
    return track(file_.readThrough(offset, length).ok());
  }

  const fs::Path* file() const override { return &file_.path(); }
  std::optional<fs::FileStamp> stamp() const override { return fs::fileStamp(file_); }

  // A read the system refused (as opposed to one past the end of the file).
  bool readFailed() const { return readFailed_; }

 private:
  bool track(bool ok) {
    if (!ok) readFailed_ = true;
    return ok;
  }

  // Makes the window hold [offset, offset + n), n < kWindow, inside the file: read from offset
  // when it does not. The buffer (kWindow bytes, the spare one when there is one) is never
  // cleared, since every byte of it that is used has just been read.
  bool cover(uint64_t offset, size_t n) {
    if (offset >= windowStart_ && offset + n <= windowStart_ + windowLength_) return true;
    const size_t length = size_t(std::min<uint64_t>(std::max(readAhead_, n), size_ - offset));
    if (!window_) {
      window_ = t_spareWindow ? std::move(t_spareWindow)
                              : std::make_unique_for_overwrite<uint8_t[]>(kWindow);
    }
    windowStart_ = offset;
    windowLength_ = 0;
    if (!track(file_.readAt(offset, std::span<uint8_t>(window_.get(), length)).ok())) return false;
    windowLength_ = length;
    return true;
  }

  fs::File& file_;
  uint64_t size_;
  size_t readAhead_ = kWindow;
  bool readFailed_ = false;
  std::unique_ptr<uint8_t[]> window_;
  uint64_t windowStart_ = 0;
  size_t windowLength_ = 0;
};

// The image inside a "STIC" envelope, inflated as the walk reads it. A walk goes forward only
// (a chunk's fields, then the chunks after it), so nothing behind the window is kept: a read
// before the window fails. Short reads come through the window, longer ones are inflated
// straight into their target, and passed-over data is inflated and dropped.
class InflatedSource : public Source {
 public:
  explicit InflatedSource(EnvelopeInflater& inflater)
      : in_(inflater), window_(std::make_unique_for_overwrite<uint8_t[]>(FileSource::kWindow)) {}
  uint64_t size() const override { return in_.plainSize(); }
  bool rereads() const override { return false; }

  bool read(uint64_t offset, std::span<uint8_t> out) override {
    if (offset > size() || out.size() > size() - offset) return false;
    if (out.empty()) return true;
    if (out.size() < FileSource::kWindow) {
      if (!cover(offset, out.size())) return false;
      std::memcpy(out.data(), window_.get() + (offset - start_), out.size());
      return true;
    }
    // What the window already holds of it, then the rest inflated into place.
    if (offset < start_) return false;
    const uint64_t held = start_ + held_;
    size_t done = 0;
    if (offset < held) {
      done = size_t(std::min<uint64_t>(held - offset, out.size()));
      std::memcpy(out.data(), window_.get() + (offset - start_), done);
    } else if (!in_.skip(offset - held)) {
      return false;
    }
    if (!in_.next(out.subspan(done))) return false;
    start_ = in_.produced();
    held_ = 0;
    return true;
  }

  std::optional<ByteSpan> view(uint64_t offset, size_t n) override {
    if (offset > size() || n > size() - offset) return std::nullopt;
    if (n == 0 || n >= FileSource::kWindow) return Source::view(offset, n);
    if (!cover(offset, n)) return std::nullopt;
    return ByteSpan(window_.get() + (offset - start_), n);
  }

  bool readThrough(uint64_t offset, uint64_t length) override {
    if (offset > size() || length > size() - offset || offset < start_) return false;
    const uint64_t end = offset + length;
    const uint64_t held = start_ + held_;
    if (end <= held) return true;
    if (!in_.skip(end - held)) return false;
    start_ = in_.produced();
    held_ = 0;
    return true;
  }

 private:
  // Makes the window hold [offset, offset + n), n < kWindow: what lies before offset is dropped
  // and the window filled up from the stream (as far as the image goes).
  bool cover(uint64_t offset, size_t n) {
    if (offset < start_) return false;
    const uint64_t held = start_ + held_;
    if (offset + n <= held) return true;
    if (offset < held) {
      const size_t keep = size_t(held - offset);
      std::memmove(window_.get(), window_.get() + (offset - start_), keep);
      held_ = keep;
    } else {
      if (!in_.skip(offset - held)) return false;
      held_ = 0;
    }
    start_ = offset;
    const size_t fill =
        size_t(std::min<uint64_t>(FileSource::kWindow - held_, size() - (start_ + held_)));
    if (!in_.next(std::span<uint8_t>(window_.get() + held_, fill))) return false;
    held_ += fill;
    return offset + n <= start_ + held_;
  }

  EnvelopeInflater& in_;
  std::unique_ptr<uint8_t[]> window_;
  uint64_t start_ = 0;  // the window holds [start_, start_ + held_), which ends where in_ is
  size_t held_ = 0;
};

// How a walk treats the preview pictures (CPkgReader's picturesChecked, picturesInFile and
// knownPictures).
struct PictureOptions {
  bool checked = false;
  bool leaveInFile = false;
  const PicturesInfo* known = nullptr;
};

PictureOptions optionsOf(const CPkgReader& reader) {
  return {reader.picturesChecked, reader.picturesInFile,
          reader.knownPictures ? &*reader.knownPictures : nullptr};
}

// A whole read decodes the pictures afresh, whatever the reader was told of them; it may still
// leave them in the file.
PictureOptions wholeOptionsOf(const CPkgReader& reader) {
  return {false, reader.picturesInFile, nullptr};
}

struct ChunkHeader {
  std::array<char, 4> tag{};
  int32_t Length = 0;
  uint64_t start = 0;  // first data byte
  uint64_t end = 0;    // just past the data area

  bool is(const char* wanted) const { return std::memcmp(tag.data(), wanted, 4) == 0; }
};

enum class WalkMode { Metadata, Data, RecordAndData, Whole };

class Walker {
 public:
  Walker(Source& source, WalkMode mode, const PictureDecoder* decoder,
         const std::function<void()>& pump, CStadiumEntry& record, bool byReference = false,
         const PictureOptions& pictures = {}, const PackageLayout* knownLayout = nullptr)
      : src_(source),
        mode_(mode),
        decoder_(decoder),
        pump_(pump),
        rec_(record),
        byReference_(byReference),
        pictures_(pictures),
        knownLayout_(knownLayout) {
    if (pictures_.leaveInFile && src_.file()) fileStamp_ = src_.stamp();
  }

  // After a walk in the Whole mode: what was found.
  bool sawRecord() const { return sawRecord_; }
  bool failedInData() const { return failedInData_; }
  uint64_t dataEntries() const { return dataEntries_; }
  std::vector<int32_t> takeDataSizes() { return std::move(dataSizes_); }
  // Where the walk found the pictures and the data area.
  const PackageLayout& layout() const { return layout_; }

  // Reads the header at pos; the whole chunk must lie inside [pos, parentEnd).
  bool header(uint64_t pos, uint64_t parentEnd, ChunkHeader& h) {
    if (pos > parentEnd || parentEnd - pos < kHeaderSize) return false;
    if (!knownHeader(pos, h)) {
      uint8_t raw[kHeaderSize];
      if (!src_.read(pos, raw)) return false;
      std::memcpy(h.tag.data(), raw, 4);
      h.Length = static_cast<int32_t>(loadU32le(raw + 4));
    }
    if (pump_) pump_();
    if (h.Length < 0) return false;
    h.start = pos + kHeaderSize;
    h.end = h.start + uint64_t(h.Length);
    return h.end <= parentEnd;
  }

  bool root(const ChunkHeader& stix) {
    return children(stix, [this](const ChunkHeader& c) {
      if (c.is("DATA")) layout_.data = placeOf(c);
      if (mode_ == WalkMode::Data) return c.is("DATA") ? data(c) : true;
      if (mode_ == WalkMode::RecordAndData && c.is("DATA")) return data(c);
      if (mode_ == WalkMode::Whole && c.is("DATA")) return checkData(c);
      if (c.is("VERS")) return vers(c);
      if (c.is("STNF")) return stnf(c);
      if (c.is("STNE")) return stne(c);
      if (c.is("STDB")) return stdb(c);
      if (c.is("BGLY")) return bgly(c);
      if (c.is("PICT")) return pict(c);
      if (c.is("SCRP")) return scrp(c);
      return true;
    });
  }

 private:
  // The header at pos as the caller's layout gives it; false when the layout names no chunk there.
  bool knownHeader(uint64_t pos, ChunkHeader& h) const {
    if (!knownLayout_) return false;
    const std::pair<const ChunkPlace*, const char*> places[] = {
        {&knownLayout_->smallPicture, "PI40"},
        {&knownLayout_->bigPicture, "PI80"},
        {&knownLayout_->data, "DATA"}};
    for (const auto& [place, tag] : places) {
      if (!place->known() || place->at != pos) continue;
      std::memcpy(h.tag.data(), tag, 4);
      h.Length = static_cast<int32_t>(place->length);
      return true;
    }
    return false;
  }

  static ChunkPlace placeOf(const ChunkHeader& c) {
    return {c.start - kHeaderSize, uint32_t(c.Length)};
  }

  template <typename Handle>
  bool children(const ChunkHeader& parent, Handle handle) {
    uint64_t pos = parent.start;
    while (pos < parent.end) {
      ChunkHeader child;
      if (!header(pos, parent.end, child) || !handle(child)) return false;
      pos = child.end;
    }
    return true;
  }

  // A copy of a chunk's data area. One shorter than the read window is copied out of it once
  // (no zero-fill first); a longer one is read straight into its copy.
  std::optional<Bytes> area(const ChunkHeader& c) {
    const size_t n = size_t(c.Length);
    if (n < FileSource::kWindow) {
      auto bytes = src_.view(c.start, n);
      if (!bytes) return std::nullopt;
      return Bytes(bytes->begin(), bytes->end());
    }
    Bytes out(n);
    if (!src_.read(c.start, out)) return std::nullopt;
    return out;
  }

  // The first min(Length, limit) bytes of a chunk's data area, to be parsed before the next
  // read from the source.
  std::optional<ByteSpan> fields(const ChunkHeader& c, uint64_t limit) {
    return src_.view(c.start, size_t(std::min<uint64_t>(uint64_t(c.Length), limit)));
  }

  static std::optional<std::string> string(ByteReader& r) {
    auto count = r.i16le();
    if (!count || *count < 0) return std::nullopt;
    auto bytes = r.bytes(size_t(*count));
    if (!bytes) return std::nullopt;
    return cp1252ToUtf8(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  }

  bool vers(const ChunkHeader& c) {
    auto bytes = fields(c, 4);
    if (!bytes) return false;
    ByteReader r(*bytes);
    auto v = r.i32le();
    if (!v) return false;
    rec_.ReqVersion = *v;
    return true;
  }

  bool stnf(const ChunkHeader& c) {
    auto bytes = fields(c, kMaxStnfFields);
    if (!bytes) return false;
    ByteReader r(*bytes);
    auto name = string(r);
    auto location = name ? string(r) : std::nullopt;
    auto copyright = location ? string(r) : std::nullopt;
    auto replaces = copyright ? string(r) : std::nullopt;
    auto d1 = replaces ? r.i32le() : std::nullopt;
    auto d2 = d1 ? r.i32le() : std::nullopt;
    if (!d2) return false;
    rec_.Name = std::move(*name);
    rec_.Location = std::move(*location);
    rec_.Copyright = std::move(*copyright);
    rec_.Replaces = std::move(*replaces);
    rec_.UniqueD1 = *d1;
    rec_.UniqueD2 = *d2;
    sawRecord_ = true;
    return true;
  }

  bool stne(const ChunkHeader& c) {
    auto bytes = fields(c, 12);
    if (!bytes) return false;
    ByteReader r(*bytes);
    auto capacity = r.i32le();
    auto year = r.i32le();
    auto team = r.i32le();
    if (!team) return false;
    rec_.HasExtended = true;
    rec_.Capacity = *capacity;
    rec_.yearbuilt = *year;
    rec_.HomeTeamId = *team;
    return true;
  }

  // The game's own database records of a base package made from the game: "DBLN" children
  // (String code, Int32 L, then the stored text and its padding: the rest of the chunk, L rounded
  // up to a multiple of 4) and one "DBPR" (the 8 bytes of the property record).
  bool stdb(const ChunkHeader& parent) {
    auto records = std::make_shared<GameDatabaseRecords>();
    const bool ok = children(parent, [this, &records](const ChunkHeader& c) {
      if (c.is("DBPR")) {
        auto bytes = fields(c, 8);
        if (!bytes || bytes->size() != 8) return false;
        std::array<uint8_t, 8> record{};
        std::copy(bytes->begin(), bytes->end(), record.begin());
        records->properties = record;
        return true;
      }
      if (!c.is("DBLN")) return true;
      // A language name record is short; a longer chunk is not one this program wrote.
      if (c.Length > kMaxStoredNameChunk) return false;
      auto bytes = fields(c, kMaxStoredNameChunk);
      if (!bytes) return false;
      ByteReader r(*bytes);
      auto code = string(r);
      auto length = code ? r.i32le() : std::nullopt;
      if (!length || *length < 0) return false;
      const uint64_t body = (uint64_t(*length) + 3) / 4 * 4;
      if (r.remaining() != body) return false;
      auto text = r.bytes(size_t(body));
      if (!text) return false;
      records->names.push_back({std::move(*code), *length, Bytes(text->begin(), text->end())});
      return true;
    });
    if (!ok) return false;
    rec_.gameRecords = std::move(records);
    return true;
  }

  // Where a backup's saved entries lay in each archive: "BGAR" children (String BigFilename,
  // then the layout's bytes, the rest of the chunk), kept as they are for the archive module.
  bool bgly(const ChunkHeader& parent) {
    auto layouts = std::make_shared<SavedArchiveLayouts>();
    const bool ok = children(parent, [this, &layouts](const ChunkHeader& c) {
      if (!c.is("BGAR")) return true;
      auto bytes = area(c);
      if (!bytes) return false;
      ByteReader r(*bytes);
      auto name = string(r);
      auto rest = name ? r.bytes(r.remaining()) : std::nullopt;
      if (!rest) return false;
      layouts->push_back({std::move(*name), Bytes(rest->begin(), rest->end())});
      return true;
    });
    if (!ok) return false;
    rec_.archiveLayouts = std::move(layouts);
    return true;
  }

  bool pict(const ChunkHeader& parent) {
    return children(parent, [this](const ChunkHeader& c) {
      bool small = c.is("PI40");
      if (!small && !c.is("PI80")) return true;
      if (c.Length > kMaxPictureBytes) return false;
      (small ? layout_.smallPicture : layout_.bigPicture) = placeOf(c);
      auto picture = std::make_shared<StadiumPicture>();
      if (fileStamp_) {
        // Left in the file: only what the decoder must see is read, and nothing is kept.
        if (decoder_) {
          auto info = knownInfo(small);
          if (!info) {
            auto bytes = src_.view(c.start, size_t(c.Length));
            if (!bytes) return false;
            info = checkPicture(*bytes);
          }
          if (!info) return false;
          picture->info = *info;
        }
        picture->inFile = PictureInFile{*src_.file(), c.start, uint64_t(c.Length), *fileStamp_};
      } else {
        auto bytes = area(c);
        if (!bytes) return false;
        if (decoder_) {
          auto info = checkPicture(*bytes);
          if (!info) return false;
          picture->info = *info;
        }
        picture->bytes = std::move(*bytes);
      }
      (small ? rec_.Picture : rec_.PictureBig) = std::move(picture);
      return true;
    });
  }

  std::optional<PictureInfo> checkPicture(ByteSpan bytes) const {
    return pictures_.checked ? decoder_->infoOfChecked(bytes) : decoder_->decode(bytes);
  }

  // The format and size the caller already knows for this picture, when it knows them.
  std::optional<PictureInfo> knownInfo(bool small) const {
    if (!pictures_.checked || !pictures_.known) return std::nullopt;
    const PictureInfo& info = small ? pictures_.known->small : pictures_.known->big;
    if (info.format == PictureFormat::Unknown) return std::nullopt;
    return info;
  }

  bool data(const ChunkHeader& parent) {
    return children(parent, [this](const ChunkHeader& c) {
      if (!c.is("DAEN")) return true;
      // Read straight into the buffer that keeps the payload: no zero-fill, no copy.
      auto buffer = std::make_shared<CBinaryData>();
      if (byReference_ && src_.file()) {
        // Where the bytes lie; they are copied from there when they are used.
        buffer->setFileRange({*src_.file(), c.start, uint64_t(c.Length)});
        rec_.data->push_back(std::move(buffer));
        return true;
      }
      if (!src_.read(c.start, buffer->allocate(size_t(c.Length)))) return false;
      rec_.data->push_back(std::move(buffer));
      return true;
    });
  }

  // Reads every data entry through one small buffer and keeps nothing but their count.
  bool checkData(const ChunkHeader& parent) {
    const bool ok = children(parent, [this](const ChunkHeader& c) {
      if (!c.is("DAEN")) return true;
      // A data entry is copied as it is, so reading all of it without error is its check; the
      // bytes need not reach the program.
      if (!src_.readThrough(c.start, uint64_t(c.Length))) return false;
      ++dataEntries_;
      dataSizes_.push_back(c.Length);
      return true;
    });
    if (!ok) failedInData_ = true;
    return ok;
  }

  // How many children of parent are tagged a or b, as far as their headers read (the walk that
  // follows fails on the first one that does not). Read from the window, which holds them.
  size_t countChildren(const ChunkHeader& parent, const char* a, const char* b) {
    size_t count = 0;
    for (uint64_t pos = parent.start; pos < parent.end && parent.end - pos >= kHeaderSize;) {
      const auto raw = src_.view(pos, kHeaderSize);
      if (!raw) break;
      const auto length = static_cast<int32_t>(loadU32le(raw->data() + 4));
      if (length < 0) break;
      if (std::memcmp(raw->data(), a, 4) == 0 || std::memcmp(raw->data(), b, 4) == 0) ++count;
      pos += kHeaderSize + uint64_t(length);
    }
    return count;
  }

  bool scrp(const ChunkHeader& parent) {
    // The entries' list is made as long as it will be at once, rather than grown entry by entry
    // (each growth a new allocation and a move of what is there). No more than the chunk's
    // headers can name: at most one per 8 bytes of a chunk the file holds.
    // A source read only forward cannot look ahead; its list grows as it goes.
    if (src_.rereads())
      rec_.Script.reserve(rec_.Script.size() + countChildren(parent, "SCFL", "SCFS"));
    return children(parent, [this](const ChunkHeader& c) {
      bool fsh = c.is("SCFS");
      if (!fsh && !c.is("SCFL")) return true;
      auto bytes = fields(c, kMaxScriptFields);
      if (!bytes) return false;
      ByteReader r(*bytes);
      auto entry = std::make_shared<CScriptEntry>();
      entry->FSHScript = fsh;
      auto big = string(r);
      auto file = big ? string(r) : std::nullopt;
      auto fshName = file && fsh ? string(r) : std::optional<std::string>(std::string());
      auto index = file && fshName ? r.i32le() : std::nullopt;
      auto flags = index ? r.i32le() : std::nullopt;
      if (!flags) return false;
      entry->BigFilename = std::move(*big);
      entry->Filename = std::move(*file);
      entry->FSHName = std::move(*fshName);
      entry->ReplaceIndex = *index;
      entry->flags = *flags;
      rec_.Script.push_back(std::move(entry));
      return true;
    });
  }

  Source& src_;
  WalkMode mode_;
  const PictureDecoder* decoder_;
  const std::function<void()>& pump_;
  CStadiumEntry& rec_;
  bool sawRecord_ = false;
  bool failedInData_ = false;
  uint64_t dataEntries_ = 0;
  std::vector<int32_t> dataSizes_;
  // Data mode: entries of a package read from its file stand for their range of the file.
  bool byReference_ = false;
  PictureOptions pictures_;
  // The version of the file pictures are left in; nullopt: they are kept in the record.
  std::optional<fs::FileStamp> fileStamp_;
  // Headers the caller vouches for (CPkgReader::knownLayout); null: every header is read.
  const PackageLayout* knownLayout_ = nullptr;
  PackageLayout layout_;
};

// Reads the tree from source into a new record; null when the tree is not a valid package.
StadiumEntryRef walk(Source& source, const std::filesystem::path& filename, PackageRead mode,
                     const PictureDecoder* decoder, const std::function<void()>& pump,
                     const PictureOptions& pictures, const PackageLayout* knownLayout,
                     PackageLayout& layout) {
  auto record = std::make_shared<CStadiumEntry>();
  record->Filename = filename;
  const WalkMode walkMode = mode == PackageRead::Metadata               ? WalkMode::Metadata
                            : mode == PackageRead::RecordAndDataInPlace ? WalkMode::RecordAndData
                                                                        : WalkMode::Data;
  const bool inPlace =
      mode == PackageRead::DataInPlace || mode == PackageRead::RecordAndDataInPlace;
  Walker walker(source, walkMode, decoder, pump, *record, inPlace, pictures, knownLayout);
  ChunkHeader root;
  if (!walker.header(0, source.size(), root) || !root.is("STIX")) return nullptr;
  if (!walker.root(root)) return nullptr;
  layout = walker.layout();
  return record;
}

// The whole tree, data area included; record is filled as by a metadata walk.
PackageCheck walkWhole(Source& source, const PictureDecoder* decoder,
                       const std::function<void()>& pump, CStadiumEntry& record,
                       const PictureOptions& pictures, PackageLayout& layout) {
  PackageCheck check;
  Walker walker(source, WalkMode::Whole, decoder, pump, record, false, pictures);
  ChunkHeader root;
  if (!walker.header(0, source.size(), root)) {
    // A root chunk that claims more than the file holds: the file was cut short.
    check.fault =
        source.size() >= kHeaderSize ? PackageFault::Structure : PackageFault::NotAPackage;
    return check;
  }
  if (!root.is("STIX")) {
    check.fault = PackageFault::NotAPackage;
    return check;
  }
  if (!walker.root(root)) {
    check.fault = walker.failedInData() ? PackageFault::DataEntry : PackageFault::Structure;
    return check;
  }
  check.dataEntries = walker.dataEntries();
  check.dataSizes = walker.takeDataSizes();
  layout = walker.layout();
  if (!walker.sawRecord()) check.fault = PackageFault::NoRecord;
  return check;
}

// The plain form of a compressed package, written beside it while its image is inflated and
// renamed over it once the image read whole. Anything that goes wrong on the way only leaves the
// package compressed: the record comes from the image as it was read.
class PlainRewrite {
 public:
  PlainRewrite(const std::filesystem::path& package, EnvelopeInflater& inflater)
      : package_(package), temp_(fs::siblingTempPath(package)) {
    file_ = fs::File::open(temp_, fs::File::Mode::CreateNew).take();
    if (file_) inflater.copyTo(&*file_);
  }
  PlainRewrite(const PlainRewrite&) = delete;
  PlainRewrite& operator=(const PlainRewrite&) = delete;
  ~PlainRewrite() { drop(); }

  // Puts the plain form in the package's place; the package file must be closed already, the
  // inflater finished.
  void commit(const EnvelopeInflater& inflater) {
    if (!file_) return;
    bool ok = !inflater.copyFailed() && file_->flush() && file_->close();
    if (ok) {
      fs::keepPermissions(package_, temp_);
      ok = fs::replaceFile(temp_, package_).ok();
    }
    if (ok) file_.reset();
    drop();
  }

 private:
  void drop() {
    if (!file_) return;
    file_.reset();
    (void)fs::removeFile(temp_);
  }

  std::filesystem::path package_;
  fs::Path temp_;
  std::optional<fs::File> file_;
};

}  // namespace

const char* packageFaultText(PackageFault fault) {
  switch (fault) {
    case PackageFault::None:
      return "reads correctly";
    case PackageFault::Unreadable:
      return "the file cannot be read";
    case PackageFault::NotAPackage:
      return "not a stadium package";
    case PackageFault::Envelope:
      return "damaged compressed envelope";
    case PackageFault::Structure:
      return "damaged chunk structure (cut short or overrunning)";
    case PackageFault::DataEntry:
      return "damaged data entry";
    case PackageFault::NoRecord:
      return "no readable stadium record";
  }
  return "unknown fault";
}

CPkgReader::CPkgReader(const PictureDecoder* decoder, std::function<void()> pumpEvents)
    : decoder_(decoder), pumpEvents_(std::move(pumpEvents)) {}

bool CPkgReader::Load(const std::filesystem::path& Filename, PackageRead mode) {
  auto file = fs::File::open(Filename, fs::File::Mode::Read);
  return file && Load(std::move(*file), mode);
}

bool CPkgReader::Load(fs::File opened, PackageRead mode) {
  try {
    std::optional<fs::File> file(std::move(opened));
    auto fileSize = file->sizeAtOpen();
    if (!fileSize || *fileSize < kHeaderSize) return false;
    // The tag is read through the source's window, which then already holds the record's
    // chunks: a record costs one read for all but the script at the end (with a small
    // read-ahead, below: one for the first chunks, one for the header past the pictures, unless
    // the layout is known).
    FileSource source(*file, *fileSize);
    // Pictures left in the file that need not be checked, or whose format and size are known,
    // are not read at all: the record's chunk headers and fields are then read in small spans.
    if (mode == PackageRead::Metadata && picturesInFile &&
        (!decoder_ || (picturesChecked && knownPictures)))
      source.setReadAhead(kSmallReadAhead);
    uint8_t tag[4];
    if (!source.read(0, tag)) return false;

    if (std::memcmp(tag, "STIC", 4) == 0) {
      // The file is closed before it is written back: its name is kept apart.
      const std::filesystem::path Filename = file->path();
      auto inflater = EnvelopeInflater::open(*file, *fileSize);
      if (!inflater) return false;
      // Later loads then need no zlib. A package that cannot be rewritten (read-only file or
      // folder) still loads: the record came from the image as it was inflated.
      std::optional<PlainRewrite> rewrite;
      if (writeBackPlain) rewrite.emplace(Filename, *inflater);
      InflatedSource imageSource(*inflater);
      // An image that is itself an envelope is not unpacked again: walk() wants "STIX".
      // A layout describes a file in the plain form, not the image inside an envelope: every
      // header is read, and none is found for the file (the one rewritten has another stamp).
      PackageLayout found;
      auto record = walk(imageSource, Filename, mode, decoder_, pumpEvents_, optionsOf(*this),
                         nullptr, found);
      // The whole stream is inflated, so that a damaged or overlong one is refused as it always
      // was, whatever part of the image the walk needed.
      if (!record || !inflater->finish()) return false;
      file.reset();
      if (rewrite) rewrite->commit(*inflater);
      StadiumEntry = std::move(record);
      layout = {};
      return true;
    }

    // Only a record read passes over the chunks the layout names; the data modes read them.
    const bool useLayout = mode == PackageRead::Metadata && knownLayout;
    PackageLayout found;
    auto record = walk(source, file->path(), mode, decoder_, pumpEvents_, optionsOf(*this),
                       useLayout ? &*knownLayout : nullptr, found);
    if (!record) return false;
    StadiumEntry = std::move(record);
    layout = found;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

PackageCheck CPkgReader::loadWhole(const std::filesystem::path& Filename) {
  auto file = fs::File::open(Filename, fs::File::Mode::Read);
  if (!file) return {PackageFault::Unreadable};
  return loadWhole(std::move(*file));
}

PackageCheck CPkgReader::loadWhole(fs::File opened) {
  PackageCheck check;
  try {
    std::optional<fs::File> file(std::move(opened));
    const std::filesystem::path Filename = file->path();
    auto fileSize = file->sizeAtOpen();
    if (!fileSize) return {PackageFault::Unreadable};
    if (*fileSize < kHeaderSize) return {PackageFault::NotAPackage};
    // As in Load: the tag comes through the window that then holds the record's chunks.
    FileSource fileSource(*file, *fileSize);
    uint8_t tag[4];
    if (!fileSource.read(0, tag)) return {PackageFault::Unreadable};
    auto record = std::make_shared<CStadiumEntry>();
    record->Filename = Filename;
    PackageLayout found;

    if (std::memcmp(tag, "STIC", 4) == 0) {
      auto inflater = EnvelopeInflater::open(*file, *fileSize);
      if (!inflater) return {PackageFault::Envelope};
      std::optional<PlainRewrite> rewrite;
      if (writeBackPlain) rewrite.emplace(Filename, *inflater);
      InflatedSource source(*inflater);
      check = walkWhole(source, decoder_, pumpEvents_, *record, wholeOptionsOf(*this), found);
      // The first fault met decides: one of the stream is the envelope's, whatever the walk
      // made of the bytes it did not get.
      const bool finished = check.ok() && inflater->finish();
      if (inflater->readFailed()) return {PackageFault::Unreadable};
      if (inflater->damaged()) return {PackageFault::Envelope};
      if (!check.ok()) return check;
      if (!finished) return {PackageFault::Envelope};
      found = {};  // as in Load: the places found are the image's, not the file's
      file.reset();
      if (rewrite) rewrite->commit(*inflater);
    } else {
      check = walkWhole(fileSource, decoder_, pumpEvents_, *record, wholeOptionsOf(*this), found);
      if (!check.ok()) {
        // A read the system refused is not damage of the package.
        if (fileSource.readFailed()) check.fault = PackageFault::Unreadable;
        return check;
      }
    }
    StadiumEntry = std::move(record);
    layout = found;
    return check;
  } catch (const std::bad_alloc&) {
    return {PackageFault::Envelope};
  }
}

}  // namespace tw
