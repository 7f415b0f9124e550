/*
 * Checks that a byte buffer keeps its bytes apart from the memory it was filled from and copied
 * to, and that writing it to disk either replaces the target exactly or leaves the old file
 * untouched.
 */
#include "packages/binary_data.h"

#include <gtest/gtest.h>

#include "platform/fault_seam.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

using test::TempDir;

size_t filesIn(const fs::Path& folder) {
  // A default-constructed iterator is the end, so the distance counts the folder's direct entries.
  // A temporary file left beside the target would raise it above 1.
  return size_t(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(BinaryData, HoldsItsOwnCopy) {
  CBinaryData buffer;
  EXPECT_EQ(buffer.size(), 0);
  EXPECT_TRUE(buffer.GetData().empty());
  Bytes source{1, 2, 3};
  buffer.SetData(ByteSpan(source));
  source[0] = 99;
  EXPECT_EQ(buffer.GetData(), (Bytes{1, 2, 3}));
  Bytes copy = buffer.GetCopy();
  copy[1] = 42;
  EXPECT_EQ(buffer.GetData(), (Bytes{1, 2, 3}));
  EXPECT_EQ(buffer.size(), 3);
}

TEST(BinaryData, WriteReplacesLongerFileExactly) {
  TempDir dir;
  ASSERT_TRUE(fs::writeFileAtomic(dir / "f.bin", Bytes(1000, 0xAA)));
  CBinaryData buffer(Bytes{1, 2, 3, 4});
  EXPECT_TRUE(buffer.WriteToFile(dir / "f.bin"));
  EXPECT_EQ(fs::readFile(dir / "f.bin"), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(filesIn(dir.path()), 1u);
}

TEST(BinaryData, FailedWriteNamesPathAndLeavesOldFileWhole) {
  TempDir dir;
  CBinaryData buffer(Bytes{1, 2, 3});

  auto noFolder = dir / "nofolder" / "f.bin";
  // The parent folder does not exist, so the write fails before there is any target.
  const Status written = buffer.WriteToFile(noFolder);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().path, noFolder);
  EXPECT_EQ(written.error().operation, "write");

  // A disk that fails mid-write: the old file stands and no partial file remains.
  ASSERT_TRUE(fs::writeFileAtomic(dir / "f.bin", Bytes(50, 0x11)));
  fs::setFaultHook([](fs::FileOp op, const fs::Path&) { return op == fs::FileOp::Write; });
  EXPECT_FALSE(buffer.WriteToFile(dir / "f.bin"));
  // Cleared before the checks, so that the failing writes do not reach into later tests.
  fs::setFaultHook({});
  EXPECT_EQ(fs::readFile(dir / "f.bin"), Bytes(50, 0x11));
  EXPECT_EQ(filesIn(dir.path()), 1u);
}

}  // namespace
}  // namespace tw
