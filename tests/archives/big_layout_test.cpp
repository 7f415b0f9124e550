// The layout of replaced entries, taken before they are written and put back afterwards: the
// archive is then byte for byte what it was. And the cases where it does not fit the archive any
// more, in which nothing is written.
#include "archives/big_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archives/big.h"
#include "archives/big_builder.h"
#include "big_fixtures.h"
#include "support/temp_dir.h"

namespace tw::test {
namespace {

struct Replacement {
  std::string name;
  size_t size;  // of the new content
};

// The archive's entries: a, b, c, d (b compressed when compressedEntries).
std::vector<BigSourceEntry> fourEntries(bool compressedEntries) {
  return {{"a", pattern(3000, 1)},
          {"b", pattern(2000, 2), compressedEntries},
          {"c", pattern(1500, 3)},
          {"d", pattern(800, 4)}};
}

// Opens the archive, takes the layout of the entries named, replaces them, closes it.
BigLayout replace(const fs::Path& path, const std::vector<Replacement>& replacements) {
  CBig big;
  EXPECT_TRUE(big.OpenBig(path));
  std::vector<int32_t> positions;
  for (const auto& r : replacements) positions.push_back(big.EntryByName(r.name));
  auto layout = big.captureLayout(positions);
  EXPECT_TRUE(layout);
  uint32_t seed = 50;
  for (const auto& r : replacements)
    EXPECT_EQ(big.SetData(r.name, pattern(r.size, seed++)), BigSetResult::Written);
  EXPECT_TRUE(big.CloseBig());
  return layout ? *layout : BigLayout{};
}

BigLayoutRestore restore(const fs::Path& path, const BigLayout& layout,
                         const std::vector<Bytes>& contents) {
  CBig big;
  EXPECT_TRUE(big.OpenBig(path));
  std::vector<BigLayoutContent> spans;
  for (const auto& c : contents) spans.push_back({c, std::nullopt});
  const BigLayoutRestore result = big.restoreLayout(layout, spans);
  EXPECT_TRUE(big.CloseBig());
  return result;
}

TEST(BigLayout, ReplacedEntriesPutBackGiveTheArchiveByteForByte) {
  struct Case {
    const char* what;
    bool compressedEntries;
    BigBuildOptions options;
    std::vector<Replacement> replaced;
  };
  const BigBuildOptions plain;
  const BigBuildOptions trailing{false, 16, 3000};
  const BigBuildOptions whole{true, 16, 0};
  const std::vector<Case> cases = {
      {"the first entry grows: moves behind the data", false, plain, {{"a", 3500}}},
      {"the second goes where the first was", false, plain, {{"a", 3500}, {"b", 1200}}},
      {"the last entry grows where it lies", false, plain, {{"d", 2000}}},
      {"every entry, some into others' places",
       false,
       plain,
       {{"a", 3500}, {"b", 900}, {"c", 2900}, {"d", 100}}},
      {"a compressed entry", true, plain, {{"b", 4000}, {"a", 1000}}},
      {"zeros after the last entry", false, trailing, {{"a", 3500}, {"d", 3100}}},
      {"an archive compressed as a whole", true, whole, {{"a", 3500}, {"b", 1200}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::Path path = dir.path() / "x.big";
    const auto entries = fourEntries(c.compressedEntries);
    ASSERT_TRUE(writeBigArchive(path, entries, c.options));
    const Bytes original = readBytes(path);

    const BigLayout layout = replace(path, c.replaced);
    ASSERT_NE(readBytes(path), original);
    // Through its encoding, as the backup package keeps it.
    auto kept = decodeBigLayout(encodeBigLayout(layout));
    ASSERT_TRUE(kept);
    std::vector<Bytes> contents;
    for (const auto& r : c.replaced)
      for (const auto& e : entries)
        if (e.name == r.name) contents.push_back(e.data);
    EXPECT_EQ(restore(path, *kept, contents), BigLayoutRestore::Restored);
    EXPECT_EQ(readBytes(path), original);
  }
}

TEST(BigLayout, ALayoutThatNoLongerFitsWritesNothing) {
  TempDir dir;
  const fs::Path path = dir.path() / "x.big";
  const auto entries = fourEntries(true);
  ASSERT_TRUE(writeBigArchive(path, entries));
  const BigLayout layout = replace(path, {{"a", 3500}});
  // b, which the layout does not know, has since gone where a lay.
  {
    CBig big;
    ASSERT_TRUE(big.OpenBig(path));
    ASSERT_EQ(big.SetData("b", pattern(1000, 9)), BigSetResult::Written);
    ASSERT_TRUE(big.CloseBig());
  }
  const Bytes changed = readBytes(path);

  struct Case {
    const char* what;
    BigLayout layout;
    Bytes content;
  };
  BigLayout onlyA = layout;
  BigLayout otherCount = layout;
  otherCount.entryCount += 1;
  BigLayout otherName = layout;
  otherName.entries[0].name = "c";
  const std::vector<Case> cases = {
      {"an entry it does not know lies in its place", onlyA, entries[0].data},
      {"another number of entries", otherCount, entries[0].data},
      {"another entry at that position", otherName, entries[0].data},
      {"content of another size", onlyA, pattern(10, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(restore(path, c.layout, {c.content}), BigLayoutRestore::NotApplicable);
    EXPECT_EQ(readBytes(path), changed);
  }
}

// Stored bytes whose header the codec reads but the archive does not take for a compressed
// entry (flag 0x40 set): put back, the entry would read as its raw bytes, not as its content.
TEST(BigLayout, StoredBytesTheArchiveWouldNotReadAsCompressedWriteNothing) {
  TempDir dir;
  const fs::Path path = dir.path() / "x.big";
  const auto entries = fourEntries(true);
  ASSERT_TRUE(writeBigArchive(path, entries));
  BigLayout layout = replace(path, {{"b", 2600}});
  ASSERT_EQ(layout.entries.size(), 1u);
  ASSERT_TRUE(layout.entries[0].stored);
  Bytes& stored = *layout.entries[0].stored;
  ASSERT_EQ(stored[0], 0x10);
  stored[0] = 0x50;
  const Bytes changed = readBytes(path);
  EXPECT_EQ(restore(path, layout, {entries[1].data}), BigLayoutRestore::NotApplicable);
  EXPECT_EQ(readBytes(path), changed);
}

TEST(BigLayout, NoLayoutOfAnArchiveWhoseFreeSpaceIsNotZero) {
  TempDir dir;
  const fs::Path path = dir.path() / "x.big";
  Bytes image = rawBig({{"a", 64, pattern(100, 1)}, {"b", 256, pattern(100, 2)}}, 400);
  image[200] = 0x55;  // between a and b
  writeBytes(path, image);
  CBig big;
  ASSERT_TRUE(big.OpenBig(path));
  EXPECT_FALSE(big.captureLayout({0}));
  EXPECT_TRUE(big.CloseBig());
}

TEST(BigLayout, EveryShortenedEncodingIsRefused) {
  TempDir dir;
  const fs::Path path = dir.path() / "x.big";
  ASSERT_TRUE(writeBigArchive(path, fourEntries(true), {true, 16, 0}));
  CBig big;
  ASSERT_TRUE(big.OpenBig(path));
  auto layout = big.captureLayout({0, 1});
  ASSERT_TRUE(layout);
  const Bytes encoded = encodeBigLayout(*layout);
  auto back = decodeBigLayout(encoded);
  ASSERT_TRUE(back);
  EXPECT_EQ(encodeBigLayout(*back), encoded);
  for (size_t n = 0; n < encoded.size(); ++n)
    EXPECT_FALSE(decodeBigLayout(ByteSpan(encoded).first(n))) << n;
  Bytes longer = encoded;
  longer.push_back(0);
  EXPECT_FALSE(decodeBigLayout(longer));
}

}  // namespace
}  // namespace tw::test
