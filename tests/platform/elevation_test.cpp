#include "platform/elevation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "support/temp_dir.h"

namespace tw {
namespace {

namespace stdfs = std::filesystem;

// The probe that tells whether a game folder can be written before anything changes: it must
// answer for the folder asked about and leave nothing behind in it.
TEST(CanCreateFilesIn, AnswersAndLeavesNothingBehind) {
  test::TempDir dir;
  const stdfs::path folder = dir.path() / "game";
  EXPECT_FALSE(canCreateFilesIn(folder));  // not there yet
  stdfs::create_directories(folder);
  EXPECT_TRUE(canCreateFilesIn(folder));
  EXPECT_TRUE(canCreateFilesIn(folder));  // twice: the first probe is gone
  EXPECT_TRUE(stdfs::is_empty(folder));
  const stdfs::path file = folder / "not-a-folder";
  { std::ofstream(file) << "x"; }
  EXPECT_FALSE(canCreateFilesIn(file));
}

#ifndef _WIN32
TEST(CanCreateFilesIn, AFolderWithoutTheWriteRightIsRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "the administrator may write anywhere";
  test::TempDir dir;
  const stdfs::path folder = dir.path() / "read-only";
  stdfs::create_directories(folder);
  stdfs::permissions(folder, stdfs::perms::owner_read | stdfs::perms::owner_exec);
  EXPECT_FALSE(canCreateFilesIn(folder));
  stdfs::permissions(folder, stdfs::perms::owner_all);
  EXPECT_TRUE(stdfs::is_empty(folder));
}
#endif

}  // namespace
}  // namespace tw
