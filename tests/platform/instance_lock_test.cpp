#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <fstream>

#include "platform/game_running.h"
#include "platform/instance_lock.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

TEST(FileLock, SecondHolderIsRefusedUntilTheFirstLets_go) {
  test::TempDir dir;
  auto first = acquireOperationLock(dir.path());
  ASSERT_TRUE(first);
  EXPECT_FALSE(acquireOperationLock(dir.path()));
  auto moved = std::move(*first);
  first.reset();
  EXPECT_FALSE(acquireOperationLock(dir.path()));  // the moved lock still holds
  { auto gone = std::move(moved); }
  EXPECT_TRUE(acquireOperationLock(dir.path()));
  EXPECT_FALSE(acquireOperationLock(dir / "missing-folder"));
}

// One game folder, reached by two spellings or from two app folders, has one lock, kept outside it.
TEST(GameFolderLock, OneLockPerFolderWhateverThePath) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "game");
  std::filesystem::create_directories(dir / "other");
#ifdef _WIN32
  // Another spelling of the same folder: Windows matches names without case.
  const std::filesystem::path alias = dir / "GAME";
#else
  const std::filesystem::path alias = dir / "link";
  std::filesystem::create_directory_symlink(dir / "game", alias);
#endif
  auto path = gameFolderLockPath(dir / "game");
  ASSERT_TRUE(path);
  EXPECT_EQ(gameFolderLockPath(alias), path);
  EXPECT_EQ(gameFolderLockPath(dir.path() / "game" / "."), path);
  EXPECT_NE(gameFolderLockPath(dir / "other"), path);
  EXPECT_FALSE(gameFolderLockPath(dir / "missing"));
  const auto rel = path->lexically_relative(dir / "game").generic_string();
  EXPECT_TRUE(rel.empty() || rel.starts_with("..")) << *path << " lies inside the game folder";

  auto held = acquireGameFolderLock(dir / "game");
  ASSERT_TRUE(held);
  EXPECT_FALSE(acquireGameFolderLock(alias));
  EXPECT_TRUE(acquireGameFolderLock(dir / "other"));
  held.reset();
  EXPECT_TRUE(acquireGameFolderLock(alias));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "game"));
}

TEST(FileLock, DoesNotFollowALinkPlantedUnderItsName) {
  test::TempDir dir;
  std::ofstream(dir / "victim") << "keep";
  std::error_code ec;
  std::filesystem::create_symlink(dir / "victim", dir / "x.lock", ec);
#ifdef _WIN32
  // Symbolic links need a privilege on Windows, and Wine has none to give.
  if (ec) GTEST_SKIP() << "cannot make a symbolic link here: " << ec.message();
#endif
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_FALSE(FileLock::tryAcquire(dir / "x.lock"));
}

TEST(FileLock, InstanceLockPathPerEdition) {
  EXPECT_NE(instanceLockPath("fifa"), instanceLockPath("tcm"));
}

#ifdef _WIN32
// On Windows the game is found by its window's title, as the game has always been found there.
TEST(IsGameRunning, FindsTheGameWindowByTitle) {
  const char* title = "Turfwright test: game window";
  EXPECT_FALSE(isGameRunning("fifa2004.exe", title));
  HWND window =
      CreateWindowExA(0, "STATIC", title, 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // Wine without a display has no window system to create one in.
  if (!window) GTEST_SKIP() << "cannot create a window here (error " << GetLastError() << ")";
  EXPECT_TRUE(isGameRunning("fifa2004.exe", title));
  EXPECT_FALSE(isGameRunning("fifa2004.exe", "Turfwright test: another title"));
  DestroyWindow(window);
  EXPECT_FALSE(isGameRunning("fifa2004.exe", title));
}
#else
TEST(IsGameRunning, FindsTheExecutableByNameOrFirstArgument) {
  test::TempDir proc;
  auto process = [&](const std::string& pid, const std::string& comm, const std::string& cmdline) {
    std::filesystem::create_directories(proc / pid);
    std::ofstream(proc / pid / "comm", std::ios::binary) << comm;
    std::ofstream(proc / pid / "cmdline", std::ios::binary) << cmdline;
  };
  process("1", "bash\n", std::string("/bin/bash\0-l\0", 13));
  process("self", "tcm2004.exe\n", "");  // not a process number
  EXPECT_FALSE(isGameProcessRunning("fifa2004.exe", proc.path()));
  EXPECT_FALSE(isGameProcessRunning("tcm2004.exe", proc.path()));

  process("20", "wine-preloader\n",
          std::string("C:\\Games\\FIFA 2004\\FIFA2004.EXE\0-window\0", 40));
  EXPECT_TRUE(isGameProcessRunning("fifa2004.exe", proc.path()));
  process("30", "TCM2004.exe\n", "");
  EXPECT_TRUE(isGameProcessRunning("tcm2004.exe", proc.path()));
  EXPECT_FALSE(isGameProcessRunning("fifa2004.exe", proc / "missing"));
}
#endif

}  // namespace
}  // namespace tw
