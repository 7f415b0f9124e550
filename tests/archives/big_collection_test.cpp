// CBigCollection: one open archive per file, messages for archives that cannot be used, CloseAll.
#include "archives/big_collection.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "archives/big_builder.h"
#include "big_fixtures.h"
#include "platform/fault_seam.h"
#include "support/recording_host.h"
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
  test::TempDir dir;
  test::RecordingHost host;
  Messenger messenger = test::keyMessenger(host);
};

TEST_F(BigCollection, OpensEachArchiveOnce) {
  const auto path = dir / "a.big";
  ASSERT_TRUE(writeBigArchive(path, {{"x", pattern(10, 1), false}}));
  CBigCollection bigs(messenger);
  CBig* first = bigs.LoadBig(path);
  ASSERT_NE(first, nullptr);
  {
    // The second request touches nothing on disk.
    fs::setFaultHook([](fs::FileOp, const fs::Path&) { return true; });
    EXPECT_EQ(bigs.LoadBig(path), first);
    fs::setFaultHook({});
  }
  // Another text for the same file finds the same archive.
  EXPECT_EQ(bigs.LoadBig(dir.path() / "." / "a.big"), first);
  EXPECT_EQ(bigs.count(), 1u);
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(BigCollection, ReportsANonBigFileEachTimeAndMissingFilesNever) {
  const auto bad = dir / "bad.big";
  test::writeBytes(bad, Bytes(64, 'z'));
  CBigCollection bigs(messenger);
  EXPECT_EQ(bigs.LoadBig(bad), nullptr);
  EXPECT_EQ(bigs.LoadBig(bad), nullptr);
  EXPECT_EQ(bigs.LoadBig(dir / "missing.big"), nullptr);
  const std::string expected = "ERR_OPENBIG: " + bad.string();
  EXPECT_EQ(host.texts(), (std::vector<std::string>{expected, expected}));
  EXPECT_EQ(host.messages[0].icon, Icon::Stop);
  EXPECT_EQ(bigs.count(), 0u);
}

TEST_F(BigCollection, CloseAllOnAnEmptySetDoesNothing) {
  CBigCollection bigs(messenger);
  EXPECT_TRUE(bigs.CloseAll());
  EXPECT_EQ(bigs.count(), 0u);
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(BigCollection, WholeCompressedArchiveReadsBackAfterCloseAll) {
  const auto path = dir / "w.big";
  const auto plain = dir / "p.big";
  ASSERT_TRUE(writeBigArchive(
      path, {{"a", pattern(3000, 1), false}, {"b", Bytes(4000, 'b'), true}, {"c", {}, false}},
      {.compressWhole = true}));
  ASSERT_TRUE(writeBigArchive(plain, {{"p", pattern(100, 2), false}}));
  CBigCollection bigs(messenger);
  CBig* big = bigs.LoadBig(path);
  ASSERT_NE(big, nullptr);
  ASSERT_TRUE(big->WholeCompressed());
  // Found again by the path it was opened under, not by its working copy's.
  EXPECT_EQ(bigs.LoadBig(path), big);
  ASSERT_NE(bigs.LoadBig(plain), nullptr);
  EXPECT_EQ(bigs.count(), 2u);

  ASSERT_EQ(bigs.LoadBig(path)->SetData("a", pattern(50000, 3)), BigSetResult::Written);
  ASSERT_EQ(bigs.LoadBig(path)->SetData("b", Bytes(7000, 'n')), BigSetResult::Written);
  ASSERT_EQ(bigs.LoadBig(path)->SetData("c", pattern(10, 4)), BigSetResult::Written);
  ASSERT_EQ(bigs.LoadBig(plain)->SetData("p", pattern(200, 5)), BigSetResult::Written);
  EXPECT_TRUE(bigs.CloseAll());
  EXPECT_EQ(bigs.count(), 0u);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(filesInDir(), 2u);  // the working copy is gone

  CBig* again = bigs.LoadBig(path);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->WholeCompressed());
  EXPECT_EQ(*again->GetData("a"), pattern(50000, 3));
  EXPECT_EQ(*again->GetData("b"), Bytes(7000, 'n'));
  EXPECT_EQ(*again->GetData("c"), pattern(10, 4));
  EXPECT_EQ(*bigs.LoadBig(plain)->GetData("p"), pattern(200, 5));
  EXPECT_TRUE(bigs.CloseAll());
  EXPECT_EQ(filesInDir(), 2u);
}

}  // namespace
}  // namespace tw
