// The archive reader on archives the test writes itself: every format it reads, names as
// stored, links and folders told apart, content streamed whole, and the limits that stop an
// entry too large or an archive bomb.
#include "bundles/archive_reader.h"

#include <gtest/gtest.h>

#include <map>

#include "support/archive_maker.h"
#include "support/temp_dir.h"

namespace tw::test {
namespace {

using bundles::ArchiveEntry;
using bundles::ArchiveFault;
using bundles::EntryKind;
using bundles::EntryState;
using bundles::EntryStream;
using bundles::Visit;

std::vector<uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

struct Seen {
  EntryKind kind;
  EntryState state;
  std::vector<uint8_t> content;
};

// Every entry of the archive with its content read whole, in pieces of 7 bytes.
std::pair<bundles::ArchiveRead, std::map<std::string, Seen>> readAll(
    const std::filesystem::path& path, const bundles::ArchiveLimits& limits = {}) {
  std::map<std::string, Seen> seen;
  auto read = bundles::readArchive(path, limits, [&](const ArchiveEntry& e, EntryStream* s) {
    Seen& entry = seen[e.name] = {e.kind, e.state, {}};
    uint8_t piece[7];
    while (s) {
      auto n = s->read(piece);
      if (!n) return Visit::Stop;
      if (*n == 0) break;
      entry.content.insert(entry.content.end(), piece, piece + *n);
    }
    return Visit::Next;
  });
  return {read, seen};
}

TEST(ArchiveReader, ReadsEveryFormatWithNamesKindsAndContent) {
  TempDir dir;
  const std::vector<ArchiveItem> items = {
      {"stadiums/", ArchiveItem::Kind::Folder},
      {"stadiums/one.sti", bytesOf("STIX and some more bytes than a piece")},
      {"../../escape.sti", bytesOf("STIX outside")},
      {"readme.txt", bytesOf("hello")},
      {"link.sti", ArchiveItem::Kind::Link, "/etc/passwd"},
  };
  const struct {
    ArchiveFormat format;
    std::string name;
  } cases[] = {{ArchiveFormat::Zip, "ZIP"},
               {ArchiveFormat::SevenZip, "7z"},
               {ArchiveFormat::TarGzip, "tar"},
               {ArchiveFormat::TarBzip2, "tar"},
               {ArchiveFormat::TarXz, "tar"}};
  for (const auto& c : cases) {
#ifdef _WIN32
    // The Windows build's libarchive has zlib and liblzma only (scripts/deps/libarchive-windows).
    if (c.format == ArchiveFormat::TarBzip2) continue;
#endif
    const auto path = dir / ("a-" + std::to_string(int(c.format)));
    ASSERT_TRUE(makeArchive(path, c.format, items)) << c.name;
    auto [read, seen] = readAll(path);
    ASSERT_TRUE(read.ok()) << c.name << ": " << bundles::archiveFaultText(read.fault) << " "
                           << read.detail;
    EXPECT_EQ(read.format, c.name);
    EXPECT_EQ(seen["stadiums/one.sti"].content, items[1].bytes) << c.name;
    EXPECT_EQ(seen["stadiums/one.sti"].kind, EntryKind::File) << c.name;
    EXPECT_EQ(seen["../../escape.sti"].content, items[2].bytes) << c.name;
    EXPECT_EQ(seen["readme.txt"].content, items[3].bytes) << c.name;
    EXPECT_EQ(seen["link.sti"].kind, EntryKind::Link) << c.name;
    EXPECT_TRUE(seen["link.sti"].content.empty()) << c.name;
  }
}

TEST(ArchiveReader, FilesOfNoArchiveFormat) {
  TempDir dir;
  for (std::string text : {"", "just some text\n", "STIX....", "PK\x03\x04 broken"}) {
    const auto path = dir / "file";
    {
      std::FILE* f = std::fopen(path.string().c_str(), "wb");
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    auto [read, seen] = readAll(path);
    EXPECT_FALSE(read.ok()) << text;
    EXPECT_TRUE(seen.empty()) << text;
  }
  EXPECT_EQ(readAll(dir / "missing").first.fault, ArchiveFault::Unreadable);
}

TEST(ArchiveReader, LimitsStopLargeEntriesAndBombs) {
  TempDir dir;
  const std::vector<uint8_t> zeros(4 << 20, 0);
  bundles::ArchiveLimits small;
  small.maxEntrySize = 1 << 20;

  // Declared larger than the limit: not offered for reading.
  ASSERT_TRUE(makeArchive(dir / "declared.zip", ArchiveFormat::Zip, {{"big.sti", zeros}}));
  auto [declared, seenDeclared] = readAll(dir / "declared.zip", small);
  EXPECT_TRUE(declared.ok());
  EXPECT_EQ(seenDeclared["big.sti"].state, EntryState::TooLarge);

  // Written without its size in front of the data: whether the reader finds the size in the
  // central directory or only learns it by reading, no more than the limit is given out.
  ArchiveItem unsized{"big.sti", zeros};
  unsized.sizeUnknown = true;
  ASSERT_TRUE(makeArchive(dir / "unsized.zip", ArchiveFormat::Zip, {unsized}));
  auto [actual, seenActual] = readAll(dir / "unsized.zip", small);
  EXPECT_TRUE(actual.fault == ArchiveFault::TooLarge ||
              seenActual["big.sti"].state == EntryState::TooLarge);
  EXPECT_LE(seenActual["big.sti"].content.size(), small.maxEntrySize);

  // Far more given out than read from the archive: a bomb.
  bundles::ArchiveLimits ratio;
  ratio.ratioFrom = 1 << 20;
  ratio.maxRatio = 50;
  ASSERT_TRUE(makeArchive(dir / "bomb.tar.gz", ArchiveFormat::TarGzip, {{"bomb.sti", zeros}}));
  EXPECT_EQ(readAll(dir / "bomb.tar.gz", ratio).first.fault, ArchiveFault::Bomb);
}

TEST(ArchiveReader, EncryptedEntriesAreNotOffered) {
  TempDir dir;
  ArchiveMaking making;
  making.password = "secret";
  if (!makeArchive(dir / "locked.zip", ArchiveFormat::Zip, {{"one.sti", bytesOf("STIX...")}},
                   making))
    GTEST_SKIP() << "this libarchive writes no encrypted ZIP";
  auto [read, seen] = readAll(dir / "locked.zip");
  EXPECT_TRUE(read.ok()) << read.detail;
  EXPECT_EQ(seen["one.sti"].state, EntryState::Encrypted);
}

TEST(ArchiveReader, BaseNamesKeepNoFolderNorDrive) {
  const std::pair<std::string, std::string> cases[] = {
      {"a.sti", "a.sti"},
      {"x/y/a.sti", "a.sti"},
      {"../../a.sti", "a.sti"},
      {"/etc/a.sti", "a.sti"},
      {"C:\\games\\a.sti", "a.sti"},
      {"C:a.sti", "a.sti"},
      {"..", ""},
      {"x/..", ""},
      {"x/", ""},
  };
  for (const auto& [name, base] : cases) EXPECT_EQ(bundles::entryBaseName(name), base) << name;
}

// What a build without libarchive still recognises, to say it reads no archives.
TEST(ArchiveReader, GuessesTheFormatFromTheFirstBytes) {
  std::vector<uint8_t> tar(512, 0);
  std::copy_n("ustar", 5, tar.begin() + 257);
  const std::pair<std::vector<uint8_t>, std::string> cases[] = {
      {bytesOf("PK\x03\x04rest"), "ZIP"},
      {bytesOf("7z\xBC\xAF\x27\x1C"), "7z"},
      {bytesOf("Rar!\x1A\x07\x01"), "RAR"},
      {bytesOf("\x1F\x8B\x08"), "tar"},
      {bytesOf("BZh9"), "tar"},
      {tar, "tar"},
      {bytesOf("STIX"), ""},
      {{}, ""},
  };
  for (const auto& [head, format] : cases)
    EXPECT_EQ(bundles::guessArchiveFormat(head), format) << format;
}

}  // namespace
}  // namespace tw::test
