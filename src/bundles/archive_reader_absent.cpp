// A build without libarchive: an archive is recognised by its first bytes, and refused with
// the note that this build reads none.
#include <algorithm>
#include <array>

#include "bundles/archive_reader.h"
#include "platform/file_io.h"

namespace tw::bundles {

bool archivesSupported() {
  return false;
}

ArchiveRead readArchiveBytes(std::span<const uint8_t> bytes, const ArchiveLimits&,
                             const EntryVisitor&) {
  ArchiveRead read;
  read.format = guessArchiveFormat(bytes);
  read.fault = read.format.empty() ? ArchiveFault::NotAnArchive : ArchiveFault::Unsupported;
  return read;
}

ArchiveRead readArchive(const std::filesystem::path& path, const ArchiveLimits& limits,
                        const EntryVisitor& visit) {
  auto file = fs::File::open(path, fs::File::Mode::Read);
  const auto size = file ? file->size() : std::nullopt;
  if (!size) return {ArchiveFault::Unreadable, {}, {}, {}, 0};
  std::array<uint8_t, 512> head{};
  const auto got = static_cast<size_t>(std::min<uint64_t>(*size, head.size()));
  if (!file->readAt(0, std::span(head.data(), got)))
    return {ArchiveFault::Unreadable, {}, {}, {}, 0};
  return readArchiveBytes(std::span(head.data(), got), limits, visit);
}

}  // namespace tw::bundles
