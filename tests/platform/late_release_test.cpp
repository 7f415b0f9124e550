#include "platform/late_release.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_io.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

// Descriptors this process holds open (POSIX); -1 where that cannot be counted.
long openDescriptors() {
  std::error_code ec;
  std::filesystem::directory_iterator it("/proc/self/fd", ec);
  if (ec) return -1;
  return long(std::distance(it, std::filesystem::directory_iterator()));
}

TEST(LateRelease, TheReplacedFileIsLetGoAndTheNewOneStands) {
  test::TempDir dir;
  const auto target = dir / "backup.stb";
  const auto replacement = dir / "backup.stb.new";
  const long before = openDescriptors();
  for (bool started : {true, false}) {
    ASSERT_TRUE(fs::writeFileAtomic(target, Bytes(70000, 0x11)));
    ASSERT_TRUE(fs::writeFileAtomic(replacement, Bytes(300, 0x22)));
    {
      fs::LateRelease old(target);
      ASSERT_TRUE(fs::replaceFile(replacement, target));
      if (started) old.start();
      fs::LateRelease moved = std::move(old);  // kept by whoever goes on working
      EXPECT_EQ(*fs::readFile(target), Bytes(300, 0x22));
    }
    EXPECT_EQ(*fs::readFile(target), Bytes(300, 0x22));
    EXPECT_EQ(openDescriptors(), before) << (started ? "started" : "never started");
  }
  // A file that is not there is not held, and nothing fails.
  const uint64_t failures = fs::failedOperationCount();
  {
    fs::LateRelease none(dir / "missing");
    none.start();
  }
  EXPECT_EQ(fs::failedOperationCount(), failures);
  EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
}  // namespace tw
