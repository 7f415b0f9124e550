#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <fstream>

#include "platform/game_folder_lock.h"
#include "platform/game_running.h"
#include "platform/instance_lock.h"
#include "support/lock_holder_process.h"
#include "support/program_runner.h"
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

// Held by another, or not to be created at all: the refused one is told which.
TEST(FileLock, TellsAHeldLockFromOneThatCannotBeCreated) {
  test::TempDir dir;
  auto held = acquireOperationLock(dir.path());
  ASSERT_TRUE(held);
  const FileLockAttempt busy = attemptOperationLock(dir.path());
  EXPECT_FALSE(busy.lock);
  EXPECT_FALSE(busy.openError);

  std::filesystem::create_directories(dir / "app" / ".turfwright.lock");
  for (const auto& folder : {dir / "app", dir / "missing-folder"}) {
    const FileLockAttempt refused = attemptOperationLock(folder);
    EXPECT_FALSE(refused.lock) << folder;
    ASSERT_TRUE(refused.openError) << folder;
    EXPECT_EQ(refused.openError->path, folder / ".turfwright.lock");
  }
}

// One game folder, reached by two spellings or from two app folders, has one lock, and the game
// gains no file of ours.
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
  auto held = acquireGameFolderLock(dir / "game");
  ASSERT_TRUE(held);
  EXPECT_EQ(held->folder(), dir / "game");
  for (const auto& spelling : {alias, dir.path() / "game" / ".", dir / "game"}) {
    const GameFolderLockAttempt again = GameFolderLock::tryAcquire(spelling);
    EXPECT_FALSE(again.lock) << spelling;
    EXPECT_TRUE(again.held) << spelling;
  }
  EXPECT_TRUE(acquireGameFolderLock(dir / "other"));
  const GameFolderLockAttempt missing = GameFolderLock::tryAcquire(dir / "missing");
  EXPECT_FALSE(missing.lock);
  EXPECT_FALSE(missing.held);
  EXPECT_FALSE(GameFolderLock::tryAcquire({}).lock);

  auto moved = std::move(*held);
  held.reset();
  EXPECT_FALSE(acquireGameFolderLock(alias));  // the moved lock still holds
  { auto gone = std::move(moved); }
  EXPECT_TRUE(acquireGameFolderLock(alias));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "game"));
}

// The holder is found by whoever is refused: its process number and its program's name.
TEST(GameFolderLock, NamesItsHolder) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "game");
  EXPECT_FALSE(gameFolderLockHolder(dir / "game"));
#ifdef _WIN32
  auto held = acquireGameFolderLock(dir / "game");
  ASSERT_TRUE(held);
  const auto holder = gameFolderLockHolder(dir / "game");
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->processId, static_cast<long long>(GetCurrentProcessId()));
  EXPECT_EQ(holder->program, "platform_tests");
  EXPECT_EQ(holder->kind(), GameLockHolder::Kind::Other);
#else
  struct Case {
    const char* program;
    GameLockHolder::Kind kind;
  };
  for (const Case& c : {Case{"turfwright_fifa", GameLockHolder::Kind::WindowProgram},
                        Case{"turfwright", GameLockHolder::Kind::CommandLine},
                        Case{"sleep", GameLockHolder::Kind::Other}}) {
    SCOPED_TRACE(c.program);
    test::LockHolderProcess other(dir / "game", c.program, dir / "other-session");
    ASSERT_TRUE(other.holding());
    const auto holder = gameFolderLockHolder(dir / "game");
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->processId, other.pid());
    EXPECT_EQ(holder->program, c.program);
    EXPECT_EQ(holder->kind(), c.kind);
  }
  EXPECT_FALSE(gameFolderLockHolder(dir / "game"));
#endif
}

#ifndef _WIN32
// Two sessions (two users, sudo, a desktop and an SSH login) have two runtime folders; both meet
// the same lock on one game.
TEST(GameFolderLock, MetByAProcessWithAnotherRuntimeFolder) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "game");
  std::filesystem::create_directories(dir / "this-session");
  test::LockHolderProcess other(dir / "game", "turfwright", dir / "other-session");
  ASSERT_TRUE(other.holding());
  test::detail::ScopedEnvironment env({{"XDG_RUNTIME_DIR", (dir / "this-session").string()}});
  EXPECT_FALSE(acquireGameFolderLock(dir / "game"));
}

TEST(GameFolderLock, HolderFoundInTheSystemsListOfLocks) {
  const std::string locks =
      "1: POSIX  ADVISORY  WRITE 700 08:01:4242 0 EOF\n"
      "2: FLOCK  ADVISORY  WRITE 812 fd:01:4242 0 EOF\n"
      "2: -> FLOCK  ADVISORY  WRITE 813 fd:01:4242 0 EOF\n"
      "3: FLOCK  ADVISORY  WRITE 900 103:02:77 0 EOF\n"
      "4: FLOCK  ADVISORY  WRITE zz 00:2f:5 0 EOF\n"
      "5: OFDLCK ADVISORY  READ  -1 00:2f:6 0 EOF\n"
      "garbage\n";
  struct Case {
    unsigned major, minor;
    unsigned long long inode;
    std::optional<long long> holder;
  };
  for (const Case& c : {Case{0xfd, 1, 4242, 812}, Case{8, 1, 4242, std::nullopt},
                        Case{0x103, 2, 77, 900}, Case{0xfd, 1, 77, std::nullopt},
                        Case{0, 0x2f, 5, std::nullopt}, Case{0, 0x2f, 6, std::nullopt}}) {
    SCOPED_TRACE(c.inode);
    EXPECT_EQ(flockHolderInProcLocks(locks, c.major, c.minor, c.inode), c.holder);
  }
  EXPECT_EQ(flockHolderInProcLocks("", 0, 0, 0), std::nullopt);
}
#endif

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
  // The 64-bit loader, its name cut at 15 characters (a /proc of its own).
  std::filesystem::create_directories(proc / "wine64");
  process("wine64/40", "wine64-preloade\n", std::string("Z:\\fifa2004.exe\0", 16));
  EXPECT_TRUE(isGameProcessRunning("fifa2004.exe", proc / "wine64"));
  EXPECT_FALSE(isGameProcessRunning("fifa2004.exe", proc / "missing"));
}
#endif

}  // namespace
}  // namespace tw
