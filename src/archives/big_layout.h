#pragma once
// Where the entries an installation is about to replace lie in a BIG archive, taken before it
// writes, so that putting the game's own content back gives the archive back byte for byte and
// not only entry by entry. Replacing an entry moves it (into the first free segment large enough
// or behind the data), zeroes its old bytes and may grow the archive; a compressed entry is
// compressed anew, and an archive compressed as a whole is compressed anew when it is closed,
// neither giving the bytes the game's own tools wrote. The layout keeps, for each entry, its
// offset and stored size (and a compressed entry's stored bytes), the archive's size and the
// header's size field, and for an archive compressed as a whole its file as it was.
//
// It is taken only when every byte of the data area that no entry holds is zero (what the
// restore writes there), so putting it back never has to know what lay in free space.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/byte_reader.h"
#include "platform/file_io.h"

namespace tw {

struct BigLayout {
  struct Entry {
    uint32_t position = 0;  // in the index
    std::string name;       // as stored
    uint64_t offset = 0;
    uint64_t length = 0;          // stored size
    std::optional<Bytes> stored;  // a compressed entry's stored bytes
  };
  bool wholeCompressed = false;
  uint64_t fileSize = 0;  // of the archive (of its decompressed image, when compressed as a whole)
  uint32_t archiveSizeField = 0;  // the header's archive size, as it stood
  uint32_t entryCount = 0;
  uint64_t dataStart = 0;  // first byte after the header and the index
  std::vector<Entry> entries;
  Bytes packedFile;  // an archive compressed as a whole: its file, byte for byte
};

// The content the restore puts into a layout's entry: bytes held, or a range of another file.
struct BigLayoutContent {
  ByteSpan bytes;
  std::optional<fs::FileRange> range;
  uint64_t size() const { return range ? range->length : bytes.size(); }
};

enum class BigLayoutRestore {
  Restored,       // every entry is back where it lay; the archive is what it was
  NotApplicable,  // the archive is not the one the layout was taken from: nothing was written
  Failed,         // a write failed; every index record still points at a whole entry
};

// The layout as the backup package keeps it (little-endian, a version first) and back. decode:
// nullopt for anything that is not a whole layout.
Bytes encodeBigLayout(const BigLayout& layout);
std::optional<BigLayout> decodeBigLayout(ByteSpan bytes);

}  // namespace tw
