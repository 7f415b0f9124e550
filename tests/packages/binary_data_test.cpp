#include "packages/binary_data.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tw {
namespace {

using test::TempDir;

size_t filesIn(const fs::Path& folder) {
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

TEST(BinaryData, ReadsWholeFilesAndEmptyFiles) {
  TempDir dir;
  Bytes content(70000);
  for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i * 13);
  ASSERT_TRUE(fs::writeFileAtomic(dir / "a.bin", content));
  ASSERT_TRUE(fs::writeFileAtomic(dir / "empty.bin", Bytes{}));

  CBinaryData buffer;
  EXPECT_TRUE(buffer.ReadFromFile(dir / "a.bin"));
  EXPECT_EQ(buffer.GetData(), content);
  // A zero-byte file is a valid (empty) file, not a read failure.
  EXPECT_TRUE(buffer.ReadFromFile(dir / "empty.bin"));
  EXPECT_EQ(buffer.size(), 0);
}

TEST(BinaryData, FailedReadNamesPathKeepsContentsAndCreatesNothing) {
  TempDir dir;
  CBinaryData buffer(Bytes{7, 8});
  auto missing = dir / "missing.bin";
  const Status read = buffer.ReadFromFile(missing);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().path, missing);
  EXPECT_EQ(read.error().operation, "read");
  EXPECT_EQ(buffer.GetData(), (Bytes{7, 8}));
  EXPECT_FALSE(fs::fileExists(missing));

  // A read error after the file opened behaves the same.
  ASSERT_TRUE(fs::writeFileAtomic(dir / "x.bin", Bytes{1, 2, 3}));
  fs::setFaultHook([](fs::FileOp op, const fs::Path&) { return op == fs::FileOp::Read; });
  EXPECT_FALSE(buffer.ReadFromFile(dir / "x.bin"));
  fs::setFaultHook({});
  EXPECT_EQ(buffer.GetData(), (Bytes{7, 8}));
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
  const Status written = buffer.WriteToFile(noFolder);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().path, noFolder);
  EXPECT_EQ(written.error().operation, "write");

  // A disk that fails mid-write: the old file stands and no partial file remains.
  ASSERT_TRUE(fs::writeFileAtomic(dir / "f.bin", Bytes(50, 0x11)));
  fs::setFaultHook([](fs::FileOp op, const fs::Path&) { return op == fs::FileOp::Write; });
  EXPECT_FALSE(buffer.WriteToFile(dir / "f.bin"));
  fs::setFaultHook({});
  EXPECT_EQ(fs::readFile(dir / "f.bin"), Bytes(50, 0x11));
  EXPECT_EQ(filesIn(dir.path()), 1u);
}

}  // namespace
}  // namespace tw
