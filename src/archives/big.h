#pragma once
// CBig: one open BIG archive of the game. The installer never rebuilds an archive: it reads the
// index once, then reads or replaces single entries in place, writing each change straight into
// the file at its offset (archives can be hundreds of megabytes; nothing reads a plain archive
// whole).
//
// File layout (every number 32-bit big-endian):
//   0  "BIGF"   4  archive size   8  entry count N   12  header length H (first byte after the
//   index) 16 N index records: data offset, data length (stored size), name bytes, one zero byte
// An entry whose stored bytes begin with a 10FB header is compressed; a file that is, as a whole,
// one 10FB block is an archive compressed as a whole: it is decompressed into a working copy
// beside it, edited there, and compressed back over the archive when it is closed.
//
// Names are the bytes of the file (Windows-1252), compared exactly (letter case counts); of
// several entries with one name, the first in the index is the one that is found.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "archives/big_alloc.h"
#include "archives/big_layout.h"
#include "platform/byte_reader.h"
#include "platform/error.h"
#include "platform/expected.h"
#include "platform/file_io.h"

namespace tw {

// An entry is compressed when its stored bytes begin "10 FB" (the form of blocks up to 16 MiB)
// or "90 FB" (4-byte sizes, what the encoder writes for larger content). The codec reads more
// header forms than these; an entry is read as compressed only by this test.
bool startsCompressed(uint8_t b0, uint8_t b1);

// Offsets, lengths and the archive size are 32-bit unsigned fields: an archive can hold up to
// 4 GiB - 1 bytes and is never made to grow past that. Every position is worked out in 64 bits,
// so nothing on the way wraps around.
inline constexpr int64_t kBigMaxArchiveSize = 0xFFFFFFFF;

// The block a compressed entry or an archive compressed as a whole is given for its content: the
// codec's default level, on all cores (the player waits for nothing else meanwhile).
Bytes compressForArchive(ByteSpan data);

// One index record in memory.
struct BigEntry {
  int64_t dataOffset = 0;
  int64_t dataLength = 0;     // stored size (the compressed size for a compressed entry)
  std::string Name;           // bytes as stored (Windows-1252), without the zero byte
  int64_t indexPosition = 0;  // file offset of this entry's index record (its data-offset field)
};

// Why an archive could not be opened: a file that is not a usable BIG archive (wrong magic, a
// damaged compressed image, an index that does not fit the file), or a run-time error (missing
// or locked file, a read error). error names the archive.
enum class BigOpenFault { NotBig, RunTime };
struct BigOpenError {
  BigOpenFault fault;
  Error error;
};
using BigOpenResult = Expected<Done, BigOpenError>;

enum class BigSetResult {
  Written,      // the entry holds the new content, in the file and in the index
  NoSuchEntry,  // no entry has that name; nothing was written
  Failed,       // a read, write or size-limit error; see SetData for what the file then holds
};

class CBig {
 public:
  enum class Access {
    ReadWrite,  // the installer's use: entries can be replaced
    ReadOnly,   // inspection: nothing on disk is changed, no working copy is made
  };

  CBig() = default;
  ~CBig();
  CBig(const CBig&) = delete;
  CBig& operator=(const CBig&) = delete;

  // Opens the archive and reads its index, or says why it is not ready (SuppressError is then
  // set for a run-time error, as the fault says). Nothing is written on failure. In ReadWrite
  // mode a read-only archive is made writable first. Called once.
  BigOpenResult OpenBig(const fs::Path& Filename, Access access = Access::ReadWrite);

  // The content of the first entry with that name, decompressed when the entry is compressed.
  // Empty when no entry has the name or the entry is empty; nullopt on a read error or a
  // damaged compressed entry.
  std::optional<Bytes> GetData(std::string_view name);
  // GetData into a buffer the caller provides: buffer(n) must return n writable bytes, which a
  // plain entry is read into directly (no intermediate copy). False where GetData gives nullopt.
  Status getDataInto(std::string_view name,
                     const std::function<std::span<uint8_t>(size_t)>& buffer);
  // The content of the entry at an index position (for listing and extracting duplicates).
  std::optional<Bytes> readEntry(int32_t position);

  // Replaces the content of the first entry with that name. A compressed entry stays compressed
  // and a plain one plain. The last entry is rewritten where it lies; any other entry moves into
  // the first free segment large enough (data aligned to 16 bytes) or behind the end of the data
  // (an entry made empty keeps its offset instead: it needs no room), and its old bytes are
  // remembered as free and zeroed (those no later entry was written over,
  // when the archive is closed: see place). The index record in the file is updated at once. New
  // data is written before the index points to it, so a failed write leaves the entry's old content
  // readable (except for the last entry, which is overwritten in place).
  BigSetResult SetData(std::string_view name, ByteSpan content);
  // SetData with the new content copied from a range of another file, never held whole unless
  // the entry is compressed (then it is compressed in memory first, as SetData does).
  BigSetResult setDataFrom(std::string_view name, const fs::FileRange& content);
  // setDataFrom with packed, the block compressForArchive gives the content (compressed ahead,
  // big_compress_ahead.h), written instead when the entry is compressed; a plain entry takes the
  // content itself.
  BigSetResult setPackedDataFrom(std::string_view name, const fs::FileRange& content,
                                 ByteSpan packed);
  // Where the stored bytes of the first entry with that name lie in the open file, when the
  // entry is plain and the archive is read from a file (a working copy included); nullopt
  // otherwise (no such entry, a compressed entry, an archive held in memory, a read error).
  std::optional<fs::FileRange> plainEntryRange(std::string_view name);

  // Ends the use of the archive. Plain archive: flushed to disk and closed. Archive compressed
  // as a whole and changed: the working copy is compressed into a new file beside the archive,
  // which is renamed over it; only then is the working copy deleted. On failure the archive
  // stands as it was, the working copy keeps every change, and the result names the archive.
  // Closing twice does nothing the second time.
  Status CloseBig();

  // The layout of the entries at positions as the archive holds them now (big_layout.h), taken
  // before they are replaced; nullopt when free space holds anything but zeros or a read fails.
  // Implemented in big_layout.cpp.
  std::optional<BigLayout> captureLayout(const std::vector<int32_t>& positions);
  // Puts the layout's entries back where they lay, contents[k] being entry k's content, and the
  // header, the free space and the archive's size with them, when the archive is the one the
  // layout was taken from and nothing else changed it since (NotApplicable: nothing written).
  // Entries go back in an order that never writes over bytes an index record points at; one
  // whose own place is taken is first moved behind the data. Called before any SetData.
  BigLayoutRestore restoreLayout(const BigLayout& layout,
                                 const std::vector<BigLayoutContent>& contents);

  // Position of the first entry with that name, or -1. Constant time.
  int32_t EntryByName(std::string_view name) const;
  // The compression test: whether the entry's stored bytes begin with a 10FB header. nullopt on
  // a read error.
  std::optional<bool> isCompressed(int32_t position);
  // The size of the entry's content as its stored bytes declare it: a compressed entry's 10FB
  // header gives it without decompressing anything (the stream itself is not checked), a plain
  // entry's is its stored size. nullopt on a read error or a damaged header.
  std::optional<uint64_t> declaredContentSize(int32_t position);

  fs::Path OpenedFile;     // the file that is open: the archive, or the working copy
  fs::Path OpenedFileCmp;  // the archive itself when it is compressed as a whole; empty otherwise
  bool SuppressError = false;

  bool isOpen() const { return open_; }
  const std::vector<BigEntry>& entries() const { return entries_; }
  // Position of the entry with the greatest data offset (the first of equals); 0 when no entry
  // has an offset above 0.
  int32_t LastEntry() const { return lastEntry_; }
  int64_t ArchiveSize() const { return archiveSize_; }
  int64_t HeaderLength() const { return headerLength_; }
  bool WholeCompressed() const { return wholeCompressed_; }
  const CBigFreeList& FreeSegments() const { return freeSegments_; }
  // The path the archive was opened under (OpenedFileCmp when set, else OpenedFile).
  const fs::Path& archivePath() const { return OpenedFileCmp.empty() ? OpenedFile : OpenedFileCmp; }

 private:
  enum class Outcome { Ok, NotBig, RunTimeError };

  Outcome openImpl(const fs::Path& Filename, Access access);
  Outcome loadIndex(uint64_t fileSize);
  bool readAt(uint64_t offset, std::span<uint8_t> out);
  bool writeAt(uint64_t offset, ByteSpan data);
  bool writeZeros(uint64_t offset, uint64_t length);
  // Puts n new stored bytes for entry i where SetData's placement rules say, write(offset)
  // writing them there, then points the index at them and lets the old bytes go (zeroed at close).
  BigSetResult place(int32_t i, int64_t n, const std::function<bool(uint64_t)>& write);
  // setDataFrom, with the block packed for a compressed entry when one is given.
  BigSetResult setDataFromRange(std::string_view name, const fs::FileRange& content,
                                std::optional<ByteSpan> packed);
  // Places the stored bytes of entry i (a 10FB block when the entry is compressed).
  BigSetResult placeStored(int32_t i, bool compressed, ByteSpan data);
  // Zeroes the old bytes of moved entries that are still uncleared: part of closing a changed
  // archive, before it is flushed or compressed. False when a write failed.
  bool clearFreedBytes();
  void recomputeLastEntry();
  // The free-space list as opening builds it, for a data area ending at fileSize.
  void rebuildFreeSegments(int64_t fileSize);
  // restoreLayout's work once the layout is known to fit.
  bool putBackLayout(const BigLayout& layout, const std::vector<BigLayoutContent>& contents);
  bool layoutFits(const BigLayout& layout, const std::vector<BigLayoutContent>& contents);
  // Greatest end of the data of any non-empty entry other than skip.
  int64_t dataEndExcept(int32_t skip) const;
  bool overlapsOther(int32_t position, int64_t offset, int64_t length) const;
  // Keeps the first failed file step of an open or a close in fault_; true when status is ok.
  bool kept(const Status& status);
  // Opens path into file_; a failure is kept in fault_.
  bool openFile(const fs::Path& path, fs::File::Mode mode);
  Error closeFailure() const;
  BigOpenError openFailure(const fs::Path& Filename) const;
  // Closes and removes the working copy of an archive compressed as a whole. False when it could
  // not be removed (the failure kept in fault_).
  bool discardWorkingCopy();
  Status closeFile();
  void restoreMode();

  // The mode of an archive that was read-only before it was opened for writing, put back when it
  // is closed.
  std::optional<std::filesystem::perms> originalMode_;
  fs::Path modePath_;
  std::optional<fs::File> file_;
  // The first file step that failed since the archive began to open, to close, or to hand out
  // an entry (getDataInto): the system's cause handed back in their errors.
  std::optional<Error> fault_;
  Bytes image_;  // a whole-compressed archive opened read-only lives here instead of a file
  bool inMemory_ = false;
  bool open_ = false;
  bool writable_ = false;
  bool modified_ = false;
  bool wholeCompressed_ = false;

  int64_t archiveSize_ = 0;
  int64_t headerLength_ = 0;
  int64_t dataStart_ = 0;  // first byte after the header and the index
  std::vector<BigEntry> entries_;
  // Keys view the names held by entries_, which never change after opening.
  std::unordered_map<std::string_view, int32_t> byName_;
  int32_t lastEntry_ = 0;
  CBigFreeList freeSegments_;
  // Old bytes of entries that moved, not yet zeroed (offset, length): free space that no index
  // record points at. An entry written over part of it later takes that part out.
  std::vector<std::pair<int64_t, int64_t>> uncleared_;
  // An archive compressed as a whole whose working copy a restore made the very image of its
  // file as it was: that file is written back on closing instead of a compression of its own.
  // Any later write drops it.
  std::optional<Bytes> closingImage_;
};

}  // namespace tw
