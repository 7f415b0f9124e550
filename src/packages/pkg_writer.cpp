/*
 * Turns a stadium record into the bytes of a package, built whole in memory before anything
 * reaches disk. The helpers append to one ChunkWriter, nesting chunks by paired beginChunk and
 * endChunk calls, and a failure in it is sticky: later writes do nothing, so writePackage tests
 * ok() once at the end instead of after each step. The finished image is returned as it is or
 * passed through compressPackageImage, and savePackage puts the result in a file.
 */
#include "packages/pkg_writer.h"

#include <zlib.h>

#include <limits>
#include <new>

#include "platform/codepage.h"
#include "platform/file_io.h"

namespace tw {

namespace {

constexpr size_t kMaxChunkLength = size_t(std::numeric_limits<int32_t>::max());
// The largest value a signed 16-bit count can hold, although the count is written through
// uint16_t.
constexpr size_t kMaxStringBytes = 32767;

}  // namespace

void ChunkWriter::beginChunk(std::string_view tag) {
  if (!ok_) return;
  try {
    open_.push_back(out_.size());
    // A tag always fills four bytes: a shorter one is padded with spaces and a longer one is cut.
    for (size_t i = 0; i < 4; ++i) out_.push_back(i < tag.size() ? uint8_t(tag[i]) : uint8_t(' '));
    // Placeholder until End knows the length.
    appendU32le(out_, 0);
  } catch (const std::bad_alloc&) {
    ok_ = false;
  }
}

// Closes the innermost open chunk, so children must end before their parent, whose length then
// includes their 8-byte headers.
void ChunkWriter::endChunk() {
  if (open_.empty()) {
    ok_ = false;
    return;
  }
  size_t header = open_.back();
  open_.pop_back();
  // After a failure the header may be incomplete, so its offset is dropped without writing a
  // length there.
  if (!ok_) return;
  // With a header at offset 20 and 5 content bytes, the buffer ends at 33: 33 - 20 - 8 = 5, stored
  // at offset 24.
  size_t length = out_.size() - header - 8;
  if (length > kMaxChunkLength) {
    ok_ = false;
    return;
  }
  storeU32le(out_.data() + header + 4, uint32_t(length));
}

void ChunkWriter::int32(int32_t value) {
  if (!ok_) return;
  try {
    appendU32le(out_, uint32_t(value));
  } catch (const std::bad_alloc&) {
    ok_ = false;
  }
}

void ChunkWriter::string(std::string_view utf8) {
  std::string text = utf8ToCp1252(utf8);
  // Measured after conversion, because the limit and the stored count apply to Windows-1252 bytes,
  // not UTF-8 ones.
  if (text.size() > kMaxStringBytes) ok_ = false;
  if (!ok_) return;
  try {
    appendU16le(out_, uint16_t(text.size()));
    out_.insert(out_.end(), text.begin(), text.end());
  } catch (const std::bad_alloc&) {
    ok_ = false;
  }
}

// Adds no count of its own; a reader finds the end of these bytes from the enclosing chunk's
// length.
void ChunkWriter::raw(ByteSpan bytes) {
  if (!ok_) return;
  try {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
  } catch (const std::bad_alloc&) {
    ok_ = false;
  }
}

namespace {

void writeDataEntries(ChunkWriter& w, const DataCollection* data) {
  w.beginChunk("DATA");
  if (data) {
    for (const auto& entry : *data) {
      w.beginChunk("DAEN");
      // A null entry still gets an empty chunk, because ReplaceIndex counts positions: in {A,
      // null, C}, C must stay number 2.
      if (!entry) {
        w.endChunk();
        continue;
      }
      const std::optional<ByteSpan> contents = entry->view();
      if (!contents) w.fail();
      w.raw(contents.value_or(ByteSpan()));
      w.endChunk();
    }
  }
  w.endChunk();
}

// A picture left in its package file is read from there. One whose file no longer holds it (gone,
// or another version) is left out: an empty picture chunk would make a package that a decoder
// refuses.
void writePicture(ChunkWriter& w, std::string_view tag, const PictureRef& picture) {
  if (!picture) return;
  const Bytes bytes = pictureBytes(picture);
  if (bytes.empty() && picture->inFile) return;
  w.beginChunk(tag);
  w.raw(bytes);
  w.endChunk();
}

// The game's own database records of a base package made from the game (the reader's "STDB").
// A reader that does not know the chunk passes over it by its Length.
void writeGameRecords(ChunkWriter& w, const GameDatabaseRecords& records) {
  w.beginChunk("STDB");
  for (const auto& name : records.names) {
    w.beginChunk("DBLN");
    w.string(name.code);
    // Stored separately because the body also holds padding, so its size does not give the text
    // length.
    w.int32(name.textLength);
    w.raw(name.body);
    w.endChunk();
  }
  if (records.properties) {
    w.beginChunk("DBPR");
    w.raw(*records.properties);
    w.endChunk();
  }
  w.endChunk();
}

}  // namespace

void writeScriptChunk(ChunkWriter& w, const ScriptCollection& script) {
  w.beginChunk("SCRP");
  for (const auto& entry : script) {
    if (!entry) continue;
    w.beginChunk(entry->FSHScript ? "SCFS" : "SCFL");
    w.string(entry->BigFilename);
    w.string(entry->Filename);
    // Only SCFS carries this third string, so the tag tells a reader whether to expect it before
    // the two numbers.
    if (entry->FSHScript) w.string(entry->FSHName);
    w.int32(entry->ReplaceIndex);
    w.int32(entry->flags);
    w.endChunk();
  }
  w.endChunk();
}

void writeArchiveLayoutsChunk(ChunkWriter& w, const SavedArchiveLayouts& layouts) {
  if (layouts.empty()) return;
  w.beginChunk("BGLY");
  for (const auto& archive : layouts) {
    w.beginChunk("BGAR");
    w.string(archive.BigFilename);
    w.raw(archive.layout);
    w.endChunk();
  }
  w.endChunk();
}

std::optional<Bytes> compressPackageImage(ByteSpan plainImage) {
  try {
    if (plainImage.size() > kMaxChunkLength) return std::nullopt;
    uLongf bound = ::compressBound(uLong(plainImage.size()));
    Bytes out(16 + size_t(bound));
    // Holds the buffer's capacity going in and the actual compressed size coming out.
    uLongf streamSize = bound;
    if (::compress2(out.data() + 16, &streamSize, plainImage.data(), uLong(plainImage.size()),
                    Z_BEST_COMPRESSION) != Z_OK ||
        streamSize > kMaxChunkLength) {
      return std::nullopt;
    }
    out.resize(16 + size_t(streamSize));
    std::memcpy(out.data(), "STIC", 4);
    // Counts the stream alone, without the 16 header bytes: a 1000-byte image compressed to 300
    // gives 316 bytes in all, with 300 here and 1000 in the next field.
    storeU32le(out.data() + 4, uint32_t(streamSize));
    storeU32le(out.data() + 8, uint32_t(plainImage.size()));
    storeU32le(out.data() + 12, 0);
    return out;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<Bytes> writePackage(const CStadiumEntry& record, bool compressed) {
  ChunkWriter w;
  w.beginChunk("STIX");
  w.beginChunk("VERS");
  w.int32(record.ReqVersion);
  w.endChunk();
  w.beginChunk("STNF");
  w.string(record.Name);
  w.string(record.Location);
  w.string(record.Copyright);
  w.string(record.Replaces);
  w.int32(record.UniqueD1);
  w.int32(record.UniqueD2);
  w.endChunk();
  if (record.HasExtended) {
    w.beginChunk("STNE");
    w.int32(record.Capacity);
    w.int32(record.yearbuilt);
    w.int32(record.HomeTeamId);
    w.endChunk();
  }
  if (record.gameRecords) writeGameRecords(w, *record.gameRecords);
  w.beginChunk("PICT");
  writePicture(w, "PI40", record.Picture);
  writePicture(w, "PI80", record.PictureBig);
  w.endChunk();
  writeDataEntries(w, record.data.get());
  writeScriptChunk(w, record.Script);
  w.endChunk();
  // Also false if a chunk was left open, so an unbalanced tree is never returned.
  if (!w.ok()) return std::nullopt;
  if (!compressed) return w.take();
  return compressPackageImage(w.bytes());
}

bool savePackage(const std::filesystem::path& path, const CStadiumEntry& record, bool compressed) {
  auto bytes = writePackage(record, compressed);
  // When building failed, the file write is not attempted and whatever is at path stays.
  return bytes && fs::writeFileAtomic(path, *bytes);
}

}  // namespace tw
