#pragma once
// Reading the archives players download stadium packages in (ZIP, 7z, RAR, tar with gzip, bzip2
// or xz): the entries one after another, each one's content streamed in pieces, never the whole
// archive nor a whole entry in memory. Nothing is written anywhere: what becomes of an entry is
// the caller's. Reading is bounded: an entry whose declared or actual size passes the limit,
// and an archive that gives out far more than it holds (a bomb), stop the read.
//
// A build may come without archive support (archivesSupported() false): every read then ends
// with ArchiveFault::Unsupported.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace tw::bundles {

struct ArchiveLimits {
  // A stadium package's container counts its sizes in 32 bits: no package is larger.
  uint64_t maxEntrySize = 0xFFFFFFFFu;
  // Past this many bytes given out, the archive may give out at most maxRatio bytes for each of
  // its own bytes read; more is a bomb.
  uint64_t ratioFrom = uint64_t(64) << 20;
  uint64_t maxRatio = 200;
  uint64_t maxEntries = 100000;
};

enum class EntryKind { File, Folder, Link, Other };

enum class EntryState {
  Readable,
  Encrypted,  // its content needs a password
  TooLarge,   // its declared size passes ArchiveLimits::maxEntrySize
};

struct ArchiveEntry {
  std::string name;  // the path inside the archive as stored (UTF-8 where the archive says so)
  std::optional<uint64_t> declaredSize;
  EntryKind kind = EntryKind::Other;
  EntryState state = EntryState::Readable;
};

enum class ArchiveFault {
  None,
  NotAnArchive,  // no format this reader knows
  Unsupported,   // this build reads no archives
  Unreadable,    // the file cannot be opened
  Damaged,       // the archive's structure or an entry's content does not read
  Encrypted,     // the archive's index itself needs a password
  TooLarge,      // an entry gave out more than ArchiveLimits::maxEntrySize
  Bomb,          // the archive gave out far more than it holds
  TooManyEntries,
};

// Reads an entry's content. read gives up to buffer.size() bytes, 0 at the end, nullopt when the
// content does not read or passes the limits (the read then ends with that fault).
class EntryStream {
 public:
  virtual ~EntryStream() = default;
  virtual std::optional<size_t> read(std::span<uint8_t> buffer) = 0;
};

enum class Visit { Next, Stop };
// Called once for every entry; stream is null unless the entry is a readable file. An entry
// whose content the visitor does not read is skipped.
using EntryVisitor = std::function<Visit(const ArchiveEntry& entry, EntryStream* stream)>;

struct ArchiveRead {
  ArchiveFault fault = ArchiveFault::None;
  std::string format;  // "ZIP", "7z", "RAR", "tar" (set once the format is known)
  std::string detail;  // the reading library's own words when fault is Damaged
  std::string entry;   // the entry being read when the read stopped
  uint64_t entries = 0;
  bool ok() const { return fault == ArchiveFault::None; }
};

bool archivesSupported();

// Reads the archive at path entry by entry. A file of no known archive format gives
// NotAnArchive without calling visit.
ArchiveRead readArchive(const std::filesystem::path& path, const ArchiveLimits& limits,
                        const EntryVisitor& visit);
// The same for an archive held in memory (the fuzz target's input).
ArchiveRead readArchiveBytes(std::span<const uint8_t> bytes, const ArchiveLimits& limits,
                             const EntryVisitor& visit);

// The last part of an entry's name, separated by "/" or "\" (an archive made on Windows),
// with a drive letter's colon taken as a separator too: the only part of the name that may
// name a file of ours. Empty for "", ".", ".." and names ending in a separator.
std::string entryBaseName(std::string_view name);

// The archive format the first bytes of a file (up to 512) show, or empty: what a build without
// archive support still recognises, to say what it cannot read.
std::string guessArchiveFormat(std::span<const uint8_t> head);

// A short English description of fault, for logs and notes.
const char* archiveFaultText(ArchiveFault fault);

}  // namespace tw::bundles
