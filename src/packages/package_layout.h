#pragma once
// Where the chunks whose contents a record read passes over lie in a package file: the preview
// pictures and the data area. A whole read finds them; a later record read of the very same
// version of the file, given them, takes those chunks' headers from here instead of reading
// them. The record's first chunks and the script after the data area are then all it reads: two
// short reads, where the header past the pictures and the one of the data area would cost one
// read each.
#include <cstdint>

namespace tw {

struct ChunkPlace {
  uint64_t at = 0;      // where the chunk's header begins; 0: not known (the root chunk lies there)
  uint32_t length = 0;  // the chunk's data area in bytes, its header left out
  bool known() const { return at != 0; }
  bool operator==(const ChunkPlace&) const = default;
};

struct PackageLayout {
  ChunkPlace smallPicture;  // "PI40", the last one in the pictures chunk
  ChunkPlace bigPicture;    // "PI80", likewise
  ChunkPlace data;          // "DATA", the last one in the root chunk
  bool operator==(const PackageLayout&) const = default;
};

}  // namespace tw
