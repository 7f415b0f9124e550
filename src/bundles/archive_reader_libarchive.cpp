// The archive reader over libarchive. Only the formats players ship packages in are enabled
// (ZIP, 7z, RAR 4 and 5, tar, each tar behind gzip, bzip2 or xz), so that a text file or a
// picture is never taken for an archive of some rarer kind.
#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <memory>

#include "bundles/archive_reader.h"

namespace tw::bundles {

namespace {

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchiveHandle = std::unique_ptr<archive, ArchiveCloser>;

// Null when libarchive cannot allocate the reader, which callers check. Formats and filters have
// to be enabled before the archive is opened, since opening and the first header choose only among
// those.
ArchiveHandle newReader() {
  ArchiveHandle a(archive_read_new());
  if (!a) return a;
  archive_read_support_format_zip(a.get());
  archive_read_support_format_7zip(a.get());
  archive_read_support_format_rar(a.get());
  archive_read_support_format_rar5(a.get());
  archive_read_support_format_tar(a.get());
  archive_read_support_format_gnutar(a.get());
  archive_read_support_filter_gzip(a.get());
  archive_read_support_filter_bzip2(a.get());
  archive_read_support_filter_xz(a.get());
  return a;
}

std::string formatName(archive* a) {
  // The mask drops the variant bits, so ustar, pax and GNU tar all compare equal to
  // ARCHIVE_FORMAT_TAR.
  switch (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_ZIP:
      return "ZIP";
    case ARCHIVE_FORMAT_7ZIP:
      return "7z";
    case ARCHIVE_FORMAT_RAR:
    case ARCHIVE_FORMAT_RAR_V5:
      return "RAR";
    case ARCHIVE_FORMAT_TAR:
      return "tar";
    default:
      return "archive";
  }
}

EntryKind kindOf(archive_entry* e) {
  // Links are tested before the file type, because a hard link in a tar can carry the type of a
  // regular file and would otherwise be handed out as readable.
  if (archive_entry_hardlink(e) || archive_entry_symlink(e)) return EntryKind::Link;
  switch (archive_entry_filetype(e)) {
    case AE_IFREG:
      return EntryKind::File;
    case AE_IFDIR:
      return EntryKind::Folder;
    case AE_IFLNK:
      return EntryKind::Link;
    default:
      return EntryKind::Other;
  }
}

std::string entryName(archive_entry* e) {
  // The UTF-8 form is null when the stored name cannot be converted; the raw bytes are then used
  // as they are.
  if (const char* utf8 = archive_entry_pathname_utf8(e)) return utf8;
  if (const char* raw = archive_entry_pathname(e)) return raw;
  return {};
}

// One entry's content, counted against the limits as it is read.
class LimitedStream final : public EntryStream {
 public:
  // Holds references only: limits, givenOut and read must outlive the stream. givenOut runs on
  // across all entries of the archive, while entrySize_ starts at zero with each stream.
  LimitedStream(archive* a, const ArchiveLimits& limits, uint64_t& givenOut, ArchiveRead& read)
      : a_(a), limits_(limits), givenOut_(givenOut), read_(read) {}

  std::optional<size_t> read(std::span<uint8_t> buffer) override {
    // A failure is final: later calls do not touch the archive again.
    if (failed_) return std::nullopt;
    const la_ssize_t n = archive_read_data(a_, buffer.data(), buffer.size());
    if (n < 0) return fail(ArchiveFault::Damaged, archive_error_string(a_));
    const auto got = static_cast<uint64_t>(n);
    entrySize_ += got;
    givenOut_ += got;
    // The count is checked after the piece is read, so the buffer may already hold bytes past the
    // limit when nullopt is returned. This also catches entries that declare no size or too small
    // a one.
    if (entrySize_ > limits_.maxEntrySize) return fail(ArchiveFault::TooLarge, nullptr);
    // Filter -1 is the one nearest the file, so this is the count of compressed bytes consumed. At
    // least 1 keeps the division below defined.
    const auto taken = static_cast<uint64_t>(std::max<la_int64_t>(archive_filter_bytes(a_, -1), 1));
    // Whole-number division: with the default limits, 200 MiB out of 1 MiB taken gives 200 and
    // passes, 201 MiB gives 201 and fails. Up to 64 MiB given out, no ratio is checked.
    if (givenOut_ > limits_.ratioFrom && givenOut_ / taken > limits_.maxRatio)
      return fail(ArchiveFault::Bomb, nullptr);
    return static_cast<size_t>(got);
  }

 private:
  // Records the fault in the ArchiveRead that walk returns, so the walk ends even if the visitor
  // ignores the nullopt.
  std::nullopt_t fail(ArchiveFault fault, const char* detail) {
    failed_ = true;
    read_.fault = fault;
    if (detail) read_.detail = detail;
    return std::nullopt;
  }

  archive* a_;
  const ArchiveLimits& limits_;
  uint64_t& givenOut_;
  ArchiveRead& read_;
  uint64_t entrySize_ = 0;
  bool failed_ = false;
};

// Walks the entries of an opened archive.
ArchiveRead walk(archive* a, int opened, const ArchiveLimits& limits, const EntryVisitor& visit) {
  ArchiveRead read;
  if (opened != ARCHIVE_OK) {
    // The format is chosen as the archive opens: a failure that is not the system's own is a
    // file of no format enabled here.
    const int code = archive_errno(a);
    read.fault = code == ENOENT || code == EACCES || code == EIO ? ArchiveFault::Unreadable
                                                                 : ArchiveFault::NotAnArchive;
    if (const char* text = archive_error_string(a)) read.detail = text;
    return read;
  }
  uint64_t givenOut = 0;
  archive_entry* e = nullptr;
  for (;;) {
    const int next = archive_read_next_header(a, &e);
    // Asked after the header call because the format may be known only once a header has been
    // read.
    if (read.format.empty() && archive_format(a) != 0) read.format = formatName(a);
    if (next == ARCHIVE_EOF) break;
    // ARCHIVE_WARN still delivers a usable entry; every other result besides ARCHIVE_OK ends the
    // walk.
    if (next == ARCHIVE_FATAL || (next != ARCHIVE_OK && next != ARCHIVE_WARN)) {
      // The first header not read at all: no archive of a known kind.
      const bool known = read.entries > 0 || archive_format(a) != 0;
      read.fault = known ? ArchiveFault::Damaged : ArchiveFault::NotAnArchive;
      if (const char* text = archive_error_string(a)) read.detail = text;
      // Compared with > 0 because libarchive answers with negative values when it cannot tell.
      // Without a single entry read, encryption means the index itself is locked.
      if (known && archive_read_has_encrypted_entries(a) > 0 && read.entries == 0)
        read.fault = ArchiveFault::Encrypted;
      return read;
    }
    // The entry that passes the limit is counted but not visited: with a limit of 100000, the walk
    // stops with entries at 100001.
    if (++read.entries > limits.maxEntries) {
      read.fault = ArchiveFault::TooManyEntries;
      return read;
    }
    ArchiveEntry entry;
    entry.name = entryName(e);
    // Set before the visit, so a fault raised inside the stream leaves the name of its entry in
    // the result.
    read.entry = entry.name;
    entry.kind = kindOf(e);
    // An unset or negative size leaves declaredSize empty; only the stream's own count then bounds
    // the entry.
    if (archive_entry_size_is_set(e) && archive_entry_size(e) >= 0)
      entry.declaredSize = static_cast<uint64_t>(archive_entry_size(e));
    if (archive_entry_is_encrypted(e))
      entry.state = EntryState::Encrypted;
    else if (entry.declaredSize && *entry.declaredSize > limits.maxEntrySize)
      entry.state = EntryState::TooLarge;
    const bool readable = entry.kind == EntryKind::File && entry.state == EntryState::Readable;
    // Lives for one visit only, so the visitor must not keep the pointer. Content left unread is
    // skipped by the next header call.
    LimitedStream stream(a, limits, givenOut, read);
    const Visit answer = visit(entry, readable ? &stream : nullptr);
    // Checked before the answer, so a stream fault is reported even when the visitor asks to stop.
    if (!read.ok()) return read;
    if (answer == Visit::Stop) break;
  }
  read.entry.clear();
  return read;
}

}  // namespace

bool archivesSupported() {
  return true;
}

ArchiveRead readArchive(const std::filesystem::path& path, const ArchiveLimits& limits,
                        const EntryVisitor& visit) {
  ArchiveHandle a = newReader();
  if (!a) return {ArchiveFault::Unreadable, {}, {}, {}, 0};
  constexpr size_t kBlock = size_t{64} * 1024;
#ifdef _WIN32
  // On Windows path.c_str() is a wide string, which needs the _w variant; the name is passed
  // without conversion.
  const int opened = archive_read_open_filename_w(a.get(), path.c_str(), kBlock);
#else
  const int opened = archive_read_open_filename(a.get(), path.c_str(), kBlock);
#endif
  return walk(a.get(), opened, limits, visit);
}

ArchiveRead readArchiveBytes(std::span<const uint8_t> bytes, const ArchiveLimits& limits,
                             const EntryVisitor& visit) {
  ArchiveHandle a = newReader();
  if (!a) return {ArchiveFault::Unreadable, {}, {}, {}, 0};
  // libarchive reads straight from the caller's bytes, which must stay valid until walk returns.
  const int opened = archive_read_open_memory(a.get(), bytes.data(), bytes.size());
  return walk(a.get(), opened, limits, visit);
}

}  // namespace tw::bundles
