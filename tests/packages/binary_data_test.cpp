#include "packages/binary_data.h"

#include <gtest/gtest.h>

#include "platform/fault_seam.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

using test::RecordingHost;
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
  RecordingHost host;
  auto messenger = test::keyMessenger(host);
  Bytes content(70000);
  for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i * 13);
  ASSERT_TRUE(fs::writeFileAtomic(dir / "a.bin", content));
  ASSERT_TRUE(fs::writeFileAtomic(dir / "empty.bin", Bytes{}));

  CBinaryData buffer;
  EXPECT_TRUE(buffer.ReadFromFile(dir / "a.bin", messenger));
  EXPECT_EQ(buffer.GetData(), content);
  // A zero-byte file is a valid (empty) file, not a read failure.
  EXPECT_TRUE(buffer.ReadFromFile(dir / "empty.bin", messenger));
  EXPECT_EQ(buffer.size(), 0);
  EXPECT_TRUE(host.messages.empty());
}

TEST(BinaryData, FailedReadReportsPathKeepsContentsAndCreatesNothing) {
  TempDir dir;
  RecordingHost host;
  auto messenger = test::keyMessenger(host);
  CBinaryData buffer(Bytes{7, 8});
  auto missing = dir / "missing.bin";
  EXPECT_FALSE(buffer.ReadFromFile(missing, messenger));
  EXPECT_EQ(buffer.GetData(), (Bytes{7, 8}));
  EXPECT_FALSE(fs::fileExists(missing));
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].icon, Icon::Exclamation);
  EXPECT_EQ(host.messages[0].buttons, Buttons::Ok);
  EXPECT_EQ(host.messages[0].text, "ERR_READFILE: " + missing.string());

  // A read error after the file opened behaves the same.
  ASSERT_TRUE(fs::writeFileAtomic(dir / "x.bin", Bytes{1, 2, 3}));
  fs::setFaultHook([](fs::FileOp op, const fs::Path&) { return op == fs::FileOp::Read; });
  EXPECT_FALSE(buffer.ReadFromFile(dir / "x.bin", messenger));
  fs::setFaultHook({});
  EXPECT_EQ(buffer.GetData(), (Bytes{7, 8}));
  EXPECT_EQ(host.messages.size(), 2u);
}

TEST(BinaryData, WriteReplacesLongerFileExactly) {
  TempDir dir;
  RecordingHost host;
  auto messenger = test::keyMessenger(host);
  ASSERT_TRUE(fs::writeFileAtomic(dir / "f.bin", Bytes(1000, 0xAA)));
  CBinaryData buffer(Bytes{1, 2, 3, 4});
  EXPECT_TRUE(buffer.WriteToFile(dir / "f.bin", messenger));
  EXPECT_EQ(fs::readFile(dir / "f.bin"), (Bytes{1, 2, 3, 4}));
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(filesIn(dir.path()), 1u);
}

TEST(BinaryData, FailedWriteReportsPathAndLeavesOldFileWhole) {
  TempDir dir;
  RecordingHost host;
  auto messenger = test::keyMessenger(host);
  CBinaryData buffer(Bytes{1, 2, 3});

  auto noFolder = dir / "nofolder" / "f.bin";
  EXPECT_FALSE(buffer.WriteToFile(noFolder, messenger));
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text, "ERR_WRITEFILE: " + noFolder.string());

  // A disk that fails mid-write: the old file stands and no partial file remains.
  ASSERT_TRUE(fs::writeFileAtomic(dir / "f.bin", Bytes(50, 0x11)));
  fs::setFaultHook([](fs::FileOp op, const fs::Path&) { return op == fs::FileOp::Write; });
  EXPECT_FALSE(buffer.WriteToFile(dir / "f.bin", messenger));
  fs::setFaultHook({});
  EXPECT_EQ(fs::readFile(dir / "f.bin"), Bytes(50, 0x11));
  EXPECT_EQ(filesIn(dir.path()), 1u);
  EXPECT_EQ(host.messages.size(), 2u);
}

}  // namespace
}  // namespace tw
