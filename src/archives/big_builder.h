#pragma once
// Writes new BIG archives: for tests, benchmarks and the sandbox game. The layout is the one the
// game and CBig read: header, index in the given order, then each entry's data on a 16-byte
// boundary; the header's archive size is the length of the file.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/byte_reader.h"
#include "platform/file_io.h"

namespace tw {

struct BigSourceEntry {
  std::string name;       // bytes as stored (Windows-1252)
  Bytes data;             // the content
  bool compress = false;  // store as a 10FB block
};

struct BigBuildOptions {
  bool compressWhole = false;  // the whole archive as one 10FB block
  uint64_t alignment = 16;     // data offsets are multiples of this (1: packed)
  uint64_t trailingBytes = 0;  // zero bytes after the last entry's data
};

Bytes buildBigImage(const std::vector<BigSourceEntry>& entries,
                    const BigBuildOptions& options = {});
// buildBigImage written to path (replacing any file there, atomically).
bool writeBigArchive(const fs::Path& path, const std::vector<BigSourceEntry>& entries,
                     const BigBuildOptions& options = {});

}  // namespace tw
