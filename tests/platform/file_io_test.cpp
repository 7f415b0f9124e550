#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace tw {
namespace {

Bytes bytesOf(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

struct ClearHook {
  ~ClearHook() { fs::setFaultHook({}); }
};

TEST(WriteFileAtomic, AFailureAtAnyStepLeavesTheOldFileAndNoLeftovers) {
  for (fs::FileOp failing :
       {fs::FileOp::Open, fs::FileOp::Write, fs::FileOp::Flush, fs::FileOp::Rename}) {
    test::TempDir dir;
    const auto target = dir / "fifa.db";
    ASSERT_TRUE(fs::writeFileAtomic(target, bytesOf("old contents")));
    {
      ClearHook clear;
      fs::setFaultHook([&](fs::FileOp op, const fs::Path&) { return op == failing; });
      EXPECT_FALSE(fs::writeFileAtomic(target, bytesOf("new")));
    }
    EXPECT_EQ(fs::readFile(target), bytesOf("old contents")) << int(failing);
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1) << "temporary file left behind, op " << int(failing);
  }
}

TEST(WriteFileAtomic, ReplacesAndReadsBackEmptyFiles) {
  test::TempDir dir;
  ASSERT_TRUE(fs::writeFileAtomic(dir / "f", bytesOf("abc")));
  ASSERT_TRUE(fs::writeFileAtomic(dir / "f", Bytes{}));
  auto back = fs::readFile(dir / "f");
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->empty());
}

}  // namespace
}  // namespace tw
