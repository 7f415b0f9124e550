#pragma once
// Writing the chunked package format: one chunk writer, used by the backup layout
// (backup_layout.h) and by the package writer (the `pack` command, the sandbox game and tests).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packages/binary_data.h"
#include "packages/stadium_entry.h"

namespace tw {

// Builds a chunk tree in memory. Begin notes where the header goes and writes a placeholder;
// End writes the chunk's real Length (bytes after its header) once its contents are complete.
class ChunkWriter {
 public:
  void beginChunk(std::string_view tag);  // tag: four ASCII characters
  void endChunk();
  void int32(int32_t value);
  // A UTF-8 text stored as Windows-1252 with an Int16 byte count. A text longer than 32767
  // bytes in that code page cannot be stored: the writer is marked failed (ok() false).
  void string(std::string_view utf8);
  void raw(ByteSpan bytes);
  // Marks the writer failed (ok() false): a part of the package could not be had.
  void fail() { ok_ = false; }

  // False after a text that could not be stored, a chunk larger than 2 GiB - 1, an End without
  // a Begin, or a failed allocation.
  bool ok() const { return ok_ && open_.empty(); }
  const Bytes& bytes() const { return out_; }
  Bytes take() { return std::move(out_); }

 private:
  Bytes out_;
  std::vector<size_t> open_;  // header offsets of the chunks begun and not yet ended
  bool ok_ = true;
};

// The bytes of the plain-form package that the record describes: VERS (ReqVersion), STNF,
// STNE when HasExtended, STDB when the record keeps the game's own database records, PICT with
// PI40/PI80 for the pictures present, DATA with one DAEN per element of *record.data, SCRP with one
// SCFL/SCFS per script entry. With compressed, the plain image wrapped in the "STIC" zlib envelope.
// nullopt when a text is too long to store or the package would exceed 2 GiB - 1 bytes.
std::optional<Bytes> writePackage(const CStadiumEntry& record, bool compressed);

// writePackage written to path (beside it and renamed over). False when nothing was written.
bool savePackage(const std::filesystem::path& path, const CStadiumEntry& record, bool compressed);

// The plain image wrapped in the zlib envelope ("STIC", L, U, 0, stream).
std::optional<Bytes> compressPackageImage(ByteSpan plainImage);

// "SCRP" with one "SCFL"/"SCFS" per script entry (null entries left out).
void writeScriptChunk(ChunkWriter& w, const ScriptCollection& script);
// Where the saved entries lay in each archive ("BGLY"): one "BGAR" per archive, String
// BigFilename, then the layout's bytes; nothing when layouts is empty. A reader that does not
// know the chunk passes over it by its Length.
void writeArchiveLayoutsChunk(ChunkWriter& w, const SavedArchiveLayouts& layouts);

}  // namespace tw
