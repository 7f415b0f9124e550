#pragma once
// Whether two pieces of content are the same bytes, compared piece by piece: a side that lies in
// a file (a loose file, a plain archive entry, a package's data entry left in the package) is
// read a window at a time, so comparing a place of hundreds of megabytes with a package entry
// holds two windows, never either side whole.
#include <cstdint>
#include <optional>
#include <span>

#include "packages/binary_data.h"
#include "platform/byte_reader.h"
#include "platform/file_io.h"

namespace tw {

// Content in memory or standing in a range of a file.
struct ContentSource {
  std::optional<fs::FileRange> range;  // set: the content is these bytes of that file
  ByteSpan bytes;                      // otherwise: the content itself
  uint64_t size() const { return range ? range->length : bytes.size(); }
};

// The source of a data buffer: its range while it has not been read into memory, else its bytes
// (valid while the buffer lives and does not change).
ContentSource contentOf(const CBinaryData& data);

// Bytes compared at a time from each side.
inline constexpr size_t kCompareWindow = size_t(1) << 20;

// Whether a and b hold the same bytes; nullopt when a side's file could not be read. Sizes are
// compared first, so content of another size is never read.
std::optional<bool> sameBytes(const ContentSource& a, const ContentSource& b,
                              size_t window = kCompareWindow);

}  // namespace tw
