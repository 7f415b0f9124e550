// CBigCollection: one open archive per file, why an archive cannot be used, CloseAll.
#include "archives/big_collection.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "archives/big_builder.h"
#include "big_fixtures.h"
#include "platform/fault_seam.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

using test::pattern;
namespace stdfs = std::filesystem;

class BigCollection : public ::testing::Test {
 protected:
  size_t filesInDir() const {
    return size_t(
        std::distance(stdfs::directory_iterator(dir.path()), stdfs::directory_iterator()));
  }
  // The archive LoadBig gives, or nullptr when it gives an error.
  static CBig* open(CBigCollection& bigs, const fs::Path& path) {
    auto opened = bigs.LoadBig(path);
    return opened ? *opened : nullptr;
  }
  test::TempDir dir;
};

TEST_F(BigCollection, OpensEachArchiveOnce) {
  const auto path = dir / "a.big";
  ASSERT_TRUE(writeBigArchive(path, {{"x", pattern(10, 1), false}}));
  CBigCollection bigs;
  CBig* first = open(bigs, path);
  ASSERT_NE(first, nullptr);
  {
    // The second request touches nothing on disk.
    fs::setFaultHook([](fs::FileOp, const fs::Path&) { return true; });
    EXPECT_EQ(open(bigs, path), first);
    fs::setFaultHook({});
  }
  // Another text for the same file finds the same archive.
  EXPECT_EQ(open(bigs, dir.path() / "." / "a.big"), first);
  EXPECT_EQ(bigs.count(), 1u);
}

TEST_F(BigCollection, TellsANonBigFileFromAMissingOneEachTime) {
  const auto bad = dir / "bad.big";
  test::writeBytes(bad, Bytes(64, 'z'));
  CBigCollection bigs;
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto opened = bigs.LoadBig(bad);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().fault, BigOpenFault::NotBig);
    EXPECT_EQ(opened.error().error.path, bad);
  }
  auto missing = bigs.LoadBig(dir / "missing.big");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().fault, BigOpenFault::RunTime);
  EXPECT_EQ(bigs.count(), 0u);
}

TEST_F(BigCollection, CloseAllOnAnEmptySetDoesNothing) {
  CBigCollection bigs;
  EXPECT_TRUE(bigs.CloseAll());
  EXPECT_EQ(bigs.count(), 0u);
}

TEST_F(BigCollection, WholeCompressedArchiveReadsBackAfterCloseAll) {
  const auto path = dir / "w.big";
  const auto plain = dir / "p.big";
  ASSERT_TRUE(writeBigArchive(
      path, {{"a", pattern(3000, 1), false}, {"b", Bytes(4000, 'b'), true}, {"c", {}, false}},
      {.compressWhole = true}));
  ASSERT_TRUE(writeBigArchive(plain, {{"p", pattern(100, 2), false}}));
  CBigCollection bigs;
  CBig* big = open(bigs, path);
  ASSERT_NE(big, nullptr);
  ASSERT_TRUE(big->WholeCompressed());
  // Found again by the path it was opened under, not by its working copy's.
  EXPECT_EQ(open(bigs, path), big);
  ASSERT_NE(open(bigs, plain), nullptr);
  EXPECT_EQ(bigs.count(), 2u);

  ASSERT_EQ(open(bigs, path)->SetData("a", pattern(50000, 3)), BigSetResult::Written);
  ASSERT_EQ(open(bigs, path)->SetData("b", Bytes(7000, 'n')), BigSetResult::Written);
  ASSERT_EQ(open(bigs, path)->SetData("c", pattern(10, 4)), BigSetResult::Written);
  ASSERT_EQ(open(bigs, plain)->SetData("p", pattern(200, 5)), BigSetResult::Written);
  EXPECT_TRUE(bigs.CloseAll());
  EXPECT_EQ(bigs.count(), 0u);
  EXPECT_EQ(filesInDir(), 2u);  // the working copy is gone

  CBig* again = open(bigs, path);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->WholeCompressed());
  EXPECT_EQ(*again->GetData("a"), pattern(50000, 3));
  EXPECT_EQ(*again->GetData("b"), Bytes(7000, 'n'));
  EXPECT_EQ(*again->GetData("c"), pattern(10, 4));
  EXPECT_EQ(*open(bigs, plain)->GetData("p"), pattern(200, 5));
  EXPECT_TRUE(bigs.CloseAll());
  EXPECT_EQ(filesInDir(), 2u);
}

// A block compressed ahead is handed out only for the key it was started for, is the block the
// archive would have made itself, and at most two are held (the oldest goes first).
TEST_F(BigCollection, CompressesAheadOnlyForTheKeyGiven) {
  const Bytes first = pattern(300000, 3);
  const Bytes second = pattern(1000, 4);
  CompressAhead ahead;
  ahead.start("first", first);
  ahead.start("second", second);
  EXPECT_FALSE(ahead.take("other"));
  EXPECT_EQ(ahead.take("first"), compressForArchive(first));
  EXPECT_FALSE(ahead.take("first"));  // handed out once
  ahead.start("third", first);
  ahead.start("fourth", first);  // two held already: "second" goes
  EXPECT_FALSE(ahead.take("second"));
  EXPECT_EQ(ahead.take("fourth"), compressForArchive(first));
  EXPECT_EQ(ahead.take("third"), compressForArchive(first));
  // Content that fills the cores in pieces of its own is compressed when it is written.
  EXPECT_TRUE(CompressAhead::worthIt(1));
  EXPECT_FALSE(CompressAhead::worthIt(0));
  EXPECT_TRUE(CompressAhead::worthIt((uint64_t{32} << 20) - 1));
  EXPECT_FALSE(CompressAhead::worthIt(uint64_t{32} << 20));
}

// A compressed entry takes the block given; a plain one the content itself.
TEST_F(BigCollection, WritesABlockCompressedAheadOnlyIntoACompressedEntry) {
  const auto path = dir / "a.big";
  ASSERT_TRUE(writeBigArchive(path, {{"z", pattern(500, 1), true}, {"p", pattern(40, 2), false}}));
  const Bytes content = pattern(5000, 5);
  test::writeBytes(dir / "source.bin", content);
  const fs::FileRange range{dir / "source.bin", 0, content.size()};
  const Bytes packed = compressForArchive(content);
  CBig big;
  ASSERT_TRUE(big.OpenBig(path));
  ASSERT_EQ(big.setPackedDataFrom("z", range, packed), BigSetResult::Written);
  ASSERT_EQ(big.setPackedDataFrom("p", range, packed), BigSetResult::Written);
  EXPECT_EQ(big.setPackedDataFrom("none", range, packed), BigSetResult::NoSuchEntry);
  EXPECT_EQ(big.entries()[0].dataLength, int64_t(packed.size()));
  EXPECT_EQ(big.entries()[1].dataLength, int64_t(content.size()));
  ASSERT_TRUE(big.CloseBig());
  CBig again;
  ASSERT_TRUE(again.OpenBig(path, CBig::Access::ReadOnly));
  EXPECT_EQ(again.GetData("z"), content);
  EXPECT_EQ(again.GetData("p"), content);
}

}  // namespace
}  // namespace tw
