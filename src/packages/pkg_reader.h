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
#include <filesystem>
#include <functional>

#include "packages/picture_decoder.h"
#include "packages/stadium_entry.h"

namespace tw {

class CPkgReader {
 public:
  // decoder: checks each preview picture and finds its format and size; a picture it rejects
  // fails the load. Without a decoder, pictures are kept unchecked with an Unknown format.
  // pumpEvents: called after every chunk header so windows stay responsive during long reads.
  explicit CPkgReader(const PictureDecoder* decoder = nullptr,
                      std::function<void()> pumpEvents = {});

  // True when the file (after decompression) begins with a "STIX" chunk whose tree was read
  // completely. On true, StadiumEntry is a new record; on false it keeps the previous one.
  bool Load(const std::filesystem::path& Filename, bool DoDataMode);

  // The record produced by the last Load that returned true; null before. Callers may replace it.
  StadiumEntryRef StadiumEntry;

  // When false, a compressed package is only read, never rewritten in the plain form (for
  // commands that inspect a file and must not change it).
  bool WriteBackPlain = true;

 private:
  const PictureDecoder* decoder_;
  std::function<void()> pumpEvents_;
};

}  // namespace tw
