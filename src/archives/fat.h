#pragma once
// CFat: the game's FAT index ("data\fifa.fat"). Its records are keyed by the fathash of a file
// name and hold, among fields kept as they are, a size field that the installer sets to twice the
// file's size. The hash always comes from the FATHASH.CA module run through CCAsm.
//
// File layout (32-bit little-endian):
//   0        "BFAT"
//   4        unused by the installer
//   8        N, number of 16-byte name fields (signed)
//   12       N name fields
//   12+16N   two unused values, then M, number of records (signed)
//   24+16N   M records of 20 bytes: key, 8 unused bytes, size field (signed), 4 unused bytes
// Bytes after the last record are allowed and kept.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "archives/casm.h"
#include "platform/byte_reader.h"
#include "platform/error.h"
#include "platform/expected.h"

namespace tw {

constexpr size_t kFatRecordSize = 20;
constexpr size_t kFatKeyOffset = 0;
constexpr size_t kFatSizeFieldOffset = 12;
// Sizes from this value up do not fit the signed size field once doubled; they are not stored.
constexpr uint64_t kFatMaxFileSize = (uint64_t(1) << 30) - 1;

// Where the records of an index image lie.
struct FatLayout {
  uint32_t recordsOffset = 0;  // 24 + 16N
  uint32_t recordCount = 0;    // M
};

enum class FatParseError { NotAnIndex, Damaged };

// Reads the layout of an index image, checking every count and offset against the bytes there.
// NotAnIndex when the magic is not "BFAT"; Damaged when a count is negative or the name fields or
// the record table run past the end.
struct FatParseResult {
  std::optional<FatLayout> layout;
  FatParseError error = FatParseError::NotAnIndex;
};
FatParseResult parseFatLayout(ByteSpan image);

// The fathash of a UTF-8 name (hashed in Windows-1252) through a loaded module; nullopt when the
// module cannot run.
std::optional<uint32_t> fatHash(CCAsm& hasher, std::string_view name);

// The module compiled into the program, loaded; nullptr if it cannot be loaded.
std::unique_ptr<CCAsm> loadFatHashModule();

// Why the index could not be read or written; error names the file and the operation.
enum class FatFault {
  NotLoaded,   // no index was loaded: nothing to write
  Unreadable,  // the file could not be read
  NotAnIndex,  // it does not begin "BFAT"
  Damaged,     // a count or table runs past the end
  Changed,     // its layout is no longer the one that was loaded
  Unwritable,  // it could not be written
};
struct FatError {
  FatFault fault;
  Error error;
};
using FatStatus = Expected<Done, FatError>;

// What SetFileSize did. Only Set and NoRecord leave the index true to the archive: a name the
// index has no record of is one the game does not look up there.
enum class FatSizeResult {
  Set,
  NoRecord,
  NotLoaded,
  NoHash,    // the hash module cannot run
  TooLarge,  // 2^30 bytes or more do not fit the size field
};

class CFat {
 public:
  // Loads FATHASH.CA from the program's resources into its own module.
  CFat();
  // Uses the given module (tests, or a caller sharing one).
  explicit CFat(std::unique_ptr<CCAsm> hashModule);

  // Reads the index at filename. A failed load (missing, unreadable, not "BFAT", a count or
  // table that runs past the end) leaves no records: the other operations then do nothing and
  // write nothing.
  FatStatus LoadFile(const std::filesystem::path& filename);

  // Reads the records again from the file, dropping changes not saved. False when the file can
  // no longer be read or its layout changed since LoadFile; the index then holds no records
  // until a later ReloadOffsets succeeds.
  [[nodiscard]] bool ReloadOffsets();

  // Sets the size field of the first record keyed by the fathash of filename (UTF-8, hashed as
  // given) to size * 2, in memory. Nothing changes unless the result is Set.
  [[nodiscard]] FatSizeResult SetFileSize(std::string_view filename, uint64_t size);

  // Writes the records back: the file is rewritten whole (new file beside it, renamed over) with
  // every byte outside the records as it is on disk now. On failure the records stay in memory.
  FatStatus SaveFile();

  bool loaded() const { return loaded_; }
  const std::filesystem::path& path() const { return path_; }
  uint32_t RecordsOffset() const { return layout_.recordsOffset; }
  size_t recordCount() const { return loaded_ ? layout_.recordCount : 0; }
  // The size field of the first record keyed by the hash of name, as held in memory.
  std::optional<int32_t> sizeField(std::string_view name);
  CCAsm& hashModule() { return *hash_; }

  // Debug trace of SetFileSize; neither shown nor stored. Only the latest lines are kept.
  static constexpr size_t kTraceLimit = 256;
  std::vector<std::string> trace() const { return {trace_.begin(), trace_.end()}; }

 private:
  std::optional<size_t> findRecord(std::string_view name);
  void debug(std::string text);
  void drop();
  bool takeRecords(ByteSpan image, const FatLayout& layout);

  std::unique_ptr<CCAsm> hash_;
  std::filesystem::path path_;
  FatLayout layout_;
  bool loaded_ = false;
  Bytes records_;                                 // M * 20 bytes, file order
  std::unordered_map<uint32_t, uint32_t> first_;  // key -> position of its first record
  std::deque<std::string> trace_;
};

// Builds an index image for tests and the sandbox game: one record per (name, size) in order,
// keyed by the fathash of the name, size field = 2 * size. nameFields become the N name fields
// (cut to 15 bytes). Unused fields get fixed non-zero patterns, so a test can tell that they stay
// as they were. nullopt when the module cannot hash.
std::optional<Bytes> buildFatImage(const std::vector<std::pair<std::string, uint32_t>>& files,
                                   CCAsm& hasher, const std::vector<std::string>& nameFields = {});

// The size field of the first record keyed by the hash of name in an index image; nullopt when the
// image is not a sound index, the module cannot hash, or no record matches.
std::optional<int32_t> readFatSizeField(ByteSpan image, std::string_view name, CCAsm& hasher);

}  // namespace tw
