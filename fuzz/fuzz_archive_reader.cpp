// The reader of downloaded archives on any bytes, with small limits: it never gives out more of
// an entry than the limit, a base name never holds a separator nor is "." or "..", and an
// entry's content is only offered for a readable file.
#include <string>

#include "bundles/archive_reader.h"
#include "fuzz_support.h"

using namespace tw;

TW_FUZZ_TARGET(archive_reader) {
  bundles::ArchiveLimits limits;
  limits.maxEntrySize = 1 << 20;
  limits.ratioFrom = 1 << 20;
  limits.maxRatio = 50;
  limits.maxEntries = 1000;
  uint8_t piece[4096];
  (void)bundles::readArchiveBytes(
      {data, size}, limits, [&](const bundles::ArchiveEntry& entry, bundles::EntryStream* stream) {
        const std::string base = bundles::entryBaseName(entry.name);
        TW_FUZZ_CHECK(base.find_first_of("/\\:") == std::string::npos);
        TW_FUZZ_CHECK(base != "." && base != "..");
        TW_FUZZ_CHECK(!stream || (entry.kind == bundles::EntryKind::File &&
                                  entry.state == bundles::EntryState::Readable));
        uint64_t total = 0;
        while (stream) {
          const auto n = stream->read(piece);
          if (!n) return bundles::Visit::Stop;
          if (*n == 0) break;
          total += *n;
          TW_FUZZ_CHECK(total <= limits.maxEntrySize);
        }
        return bundles::Visit::Next;
      });
  return 0;
}
