#pragma once
// Whole-image access to the game's databases: the file is read completely into memory, changed
// there with the small byte, bit and number helpers below, and written back as a whole. Nothing
// here trusts an offset: every read or write checks that it lies inside the image.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "platform/byte_reader.h"
#include "platform/file_io.h"

namespace tw {

// --- Byte-array helpers (mdlMemory) ---

// length bytes of an open file from the 0-based offset start; length -1 reads up to the end of
// the file. nullopt when the range is not in the file, a read fails, or the result would be
// empty (an empty database is never valid).
std::optional<Bytes> ReadFileBytes(fs::File& file, std::int64_t start, std::int64_t length);

// The signed 32-bit little-endian value at offset..offset+3; nullopt unless all four bytes lie
// inside the image.
std::optional<std::int32_t> ReadLong(ByteSpan image, std::int64_t offset);

// A copy of image with count zero bytes inserted before position (position may equal the size:
// the zeros are appended). nullopt when position lies beyond the end.
std::optional<Bytes> InsertBytes(ByteSpan image, std::size_t count, std::size_t position);

// A copy of image without the count bytes that start at position. nullopt when the last index
// minus count is below zero (so deleting everything fails, as deleting nothing from nothing
// does) or the range reaches past the end.
std::optional<Bytes> DeleteBytes(ByteSpan image, std::size_t count, std::size_t position);

// --- Bit and byte helpers (mdlBinary) ---

// Stores value as signed 32-bit little-endian at offset..offset+3; false (image unchanged)
// unless all four bytes lie inside the image.
bool WriteLong(std::span<std::uint8_t> image, std::int64_t offset, std::int32_t value);

// Writes the lowest width bits of value into bits[start .. start+width-1], most significant
// first. Built from width rounds of "bit = (value % 2 == 1); value /= 2" with C++'s truncating
// division, so bits above the width are dropped and a negative value gives an all-zero field.
// false (bits unchanged) when the field does not fit the array or width is negative.
bool SetBits(std::span<bool> bits, int start, std::int32_t value, int width);

// Packs bits[0..M] into (M / 8) + 1 bytes; bit i adds 2^(7 - i % 8) to byte i / 8.
Bytes PackBits(std::span<const bool> bits);

// --- Number and character helpers (mdlNumbers, mdlDBEdit) ---

// The smallest whole number not below a positive x, as a 16-bit integer: floor(x + 0.5), plus 1
// when the fraction of x + 0.5 is above one half. nullopt for x not positive, not finite, or a
// result beyond the 16-bit range.
std::optional<std::int16_t> RoundUp(double x);

// A character code taken as a signed 16-bit value, returned as 0..65535.
std::int32_t UnsignedCharCode(std::int16_t code);

// --- Whole-file update ---

// Reads the whole file at path into an image, lets change edit it, and when change returns true
// writes the image back with fs::writeFileAtomic (a new file beside the old one, renamed over
// it), so the file on disk is always either the old one or exactly the new image. A missing,
// unreadable or empty file fails without creating anything; when change returns false, or
// anything fails before the rename, the file stays byte-identical.
bool updateDatabaseFile(const fs::Path& path, const std::function<bool(Bytes& image)>& change);

// The same for several files changed together: every file whose change succeeds is written
// with fs::writeFilesAtomic, which flushes them as one and renames none before all are flushed.
// A file that is missing, unreadable or refused by its change stays byte-identical and does not
// keep the others from being updated; the call then returns false.
struct DatabaseUpdate {
  fs::Path path;
  std::function<bool(Bytes& image)> change;
};
bool updateDatabaseFiles(std::span<const DatabaseUpdate> updates);

}  // namespace tw
