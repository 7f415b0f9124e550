#pragma once
// CPkgReader: reads a stadium package (".sti") or backup package (".stb") into a CStadiumEntry.
// Two modes: metadata (everything but the data entries; never touches their bytes) and data
// (nothing but the data entries). Both file forms: plain ("STIX" root chunk) and the zlib
// envelope ("STIC"); a compressed package is written back in the plain form on its first load
// (new file beside it, renamed over). When that cannot be done the package still loads, from the
// decompressed image in memory.
//
// Every length and offset is checked against the file and the enclosing chunk; a malformed file
// makes Load return false without changing anything on disk and without allocating more than
// the file could hold.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "packages/package_layout.h"
#include "packages/picture_decoder.h"
#include "packages/stadium_entry.h"
#include "platform/file_io.h"

namespace tw {

// What Load reads: the record (everything but the data entries; their bytes are never touched),
// or the data entries alone: read into memory (Data), or, for a package in the plain form, left
// in the file as ranges of it that an installation copies from file to file (DataInPlace; a
// compressed package's entries come from its image in memory); or both in one read, the entries
// left in the file as DataInPlace leaves them (RecordAndDataInPlace: a file an operation reads once
// and works from, such as the backup).
enum class PackageRead { Metadata, Data, DataInPlace, RecordAndDataInPlace };

// What a whole read of a package (PackageCheck below) found wrong.
enum class PackageFault {
  None,
  Unreadable,   // the file cannot be opened or read
  NotAPackage,  // it does not begin with a "STIX" chunk or a "STIC" envelope
  Envelope,     // the compressed envelope is damaged or lies about its sizes
  Structure,    // a chunk outside the data area runs past its parent, or its fields do not read
  DataEntry,    // the data area: a chunk runs past its parent, or a data entry cannot be read
  NoRecord,     // no "STNF" chunk: the file names no stadium, so it has no identity
};

// A short English description for logs and the library's skipped list.
const char* packageFaultText(PackageFault fault);

struct PackageCheck {
  PackageFault fault = PackageFault::None;
  uint64_t dataEntries = 0;          // data entries found ("DAEN" chunks)
  std::vector<int32_t> dataSizes{};  // their sizes, in their order
  bool ok() const { return fault == PackageFault::None; }
};

class CPkgReader {
 public:
  // decoder: checks each preview picture and finds its format and size; a picture it rejects
  // fails the load. Without a decoder, pictures are kept unchecked with an Unknown format.
  // pumpEvents: called after every chunk header so windows stay responsive during long reads.
  explicit CPkgReader(const PictureDecoder* decoder = nullptr,
                      std::function<void()> pumpEvents = {});

  // True when the file (after decompression) begins with a "STIX" chunk whose tree was read
  // completely. On true, StadiumEntry is a new record; on false it keeps the previous one.
  bool Load(const std::filesystem::path& Filename, PackageRead mode);
  // The same from a file the caller opened (its path names the record's file).
  bool Load(fs::File file, PackageRead mode);

  // Reads the whole container, data area included: everything the metadata mode reads, and every
  // data entry read in pieces and dropped (no more than one piece is held at a time). A package
  // must pass this before it is accepted into the library or installed: a damaged data entry
  // would otherwise be found only half-way through an installation. The file must also carry a
  // "STNF" record (a file without one would read as identity 0:0, the base package's). On
  // success StadiumEntry is the metadata record, as Load(Filename, PackageRead::Metadata) would
  // give it; a compressed package is rewritten in the plain form as Load does (unless
  // WriteBackPlain is false).
  [[nodiscard]] PackageCheck loadWhole(const std::filesystem::path& Filename);
  // The same from a file the caller opened (its path names the record's file).
  [[nodiscard]] PackageCheck loadWhole(fs::File file);

  // The record produced by the last Load that returned true; null before. Callers may replace it.
  StadiumEntryRef StadiumEntry;

  // When false, a compressed package is only read, never rewritten in the plain form (for
  // commands that inspect a file and must not change it).
  bool writeBackPlain = true;

  // When true, the decoder already accepted this very file's pictures (it read whole with them
  // checked and has not changed since): their format and size are read from their headers
  // instead of decoding every pixel again.
  bool picturesChecked = false;

  // When true, a package read from its file in the plain form leaves its preview pictures there:
  // the record says where they lie and in which version of the file (StadiumPicture::inFile),
  // and pictureBytes reads them when they are drawn. They are still checked by the decoder as
  // above. A compressed package's pictures are kept in the record (the file holds no plain
  // bytes to point at until it is written back).
  bool picturesInFile = false;

  // With picturesChecked and picturesInFile: the format and size of this very file's pictures,
  // as the decoder found them when it accepted them. A picture named here (format not Unknown)
  // is not read at all; one not named is read as picturesChecked says.
  std::optional<PicturesInfo> knownPictures;

  // Where this very version of the file holds its pictures and its data area, as a whole read of
  // it found them (layout below). A record read of a package in the plain form then takes the
  // headers of those chunks from here instead of reading them. Only what is known to describe the
  // file may be given: a header taken from here is not read to be checked.
  std::optional<PackageLayout> knownLayout;

  // Where the last Load or loadWhole that returned true found the pictures and the data area in
  // the file; nothing for a compressed package (its places are those of the image inside).
  PackageLayout layout;

 private:
  const PictureDecoder* decoder_;
  std::function<void()> pumpEvents_;
};

}  // namespace tw
