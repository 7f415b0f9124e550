// The uninstall's own cases; the full cycle is in install_test.cpp.
#include "core/operations/uninstall.h"

#include <gtest/gtest.h>

#include "core/library/library.h"
#include "core/operations/base_install.h"
#include "core/operations/install.h"
#include "core/program/settings.h"
#include "core/startup/main_steps.h"
#include "platform/fault_seam.h"
#include "platform/file_io.h"
#include "support/game_fixture.h"
#include "support/package_records.h"
#include "support/program_runner.h"

namespace tw::test {
namespace {

// The whole argument string has to be the switch: case and surrounding spaces are ignored, but an
// extra word, a dash in place of the slash or an empty string does not count.
TEST(Uninstall, CommandLine) {
  EXPECT_TRUE(isUninstallCommandLine("/uninstall"));
  EXPECT_TRUE(isUninstallCommandLine("  /UNINSTALL  "));
  EXPECT_FALSE(isUninstallCommandLine("/uninstall now"));
  EXPECT_FALSE(isUninstallCommandLine("-uninstall"));
  EXPECT_FALSE(isUninstallCommandLine(""));
}

// The library holds only "Other" (5/5), which is installed, so the uninstall has no base package
// to go back to. It must fail with one message and leave the game files, the backup and the
// current ids as they were.
TEST(Uninstall, WithoutBasePackageNothingChanges) {
  GameFixture g;
  auto other = makePackage("Other", 5, 5, {{"", "data\\loose\\net.fsh", pattern(10, 1)}});
  other->Filename = g.appDir / "packages" / "other.sti";
  savePackageOrFail(other->Filename, *other);
  ASSERT_EQ(InstallStadium(*g.app, *other), InstallResult::Done);
  ScanLibrary(*g.app);
  // Ready does not promise that a base package exists: 5/5 is current here, and the uninstall
  // below still fails for want of one.
  ASSERT_EQ(prepareBasePackage(*g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  const auto before = g.snapshot();
  // The backup's bytes are compared as well as its presence, so a backup rewritten by the failed
  // uninstall would be noticed.
  const Bytes backup = *fs::readFile(g.app->paths.BackupPath);
  g.host.messages.clear();
  EXPECT_EQ(Uninstall(*g.app), UninstallResult::Failed);
  EXPECT_EQ(g.host.texts(), (std::vector<std::string>{"ERR_UNINSTALL: Turfwright"}));
  EXPECT_TRUE(g.snapshot() == before);
  EXPECT_EQ(*fs::readFile(g.app->paths.BackupPath), backup);
  EXPECT_EQ(loadCurrentStadiumIds(*g.app).h1, 5);
}

// The base package carries no files, only properties, so the database is the one place where its
// effect shows: capacity 12345, team 77 and year 1950 must be read back from it after the
// uninstall.
TEST(Uninstall, WithoutBackupTheDatabaseStillGetsTheBase) {
  GameFixture g;
  auto base = makePackage("Home Ground", 0, 7, {});
  base->Capacity = 12345;
  base->HomeTeamId = 77;
  base->yearbuilt = 1950;
  savePackageOrFail(g.appDir / "packages" / "base.sti", *base);
  // Only the ids are written and nothing is installed, so 0/7 counts as current while no backup
  // has been made.
  ASSERT_TRUE(saveCurrentStadiumIds(*g.app, 0, 7));
  // Stored so that the check at the end sees a setting removed, not one that was never there.
  ASSERT_TRUE(g.app->settings().set(ProgramTitle, "GAME_TCM\\Settings", "DBEdit", "False"));
  ScanLibrary(*g.app);
  ASSERT_EQ(prepareBasePackage(*g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  const auto before = g.snapshot();
  // The file of the current stadium goes at the end; it is not written on the way there.
  const std::string currentFile = "current-stadium.txt";
  int currentWrites = 0;
  // The name is matched by its beginning, so a temporary file named after the target counts too.
  // Returning false lets every operation go through; the hook only counts.
  fs::setFaultHook([&](fs::FileOp op, const fs::Path& path) {
    if (op == fs::FileOp::Flush && path.filename().string().starts_with(currentFile))
      ++currentWrites;
    return false;
  });
  EXPECT_EQ(Uninstall(*g.app), UninstallResult::Done);
  // The hook refers to locals of this test, so it has to be removed before they go out of scope.
  fs::setFaultHook({});
  EXPECT_EQ(currentWrites, 0);
  EXPECT_TRUE(g.host.messages.empty());
  EXPECT_EQ(readStadiumName(*fs::readFile(g.path("data/cmn/fe/eng.db"))), "Home Ground");
  EXPECT_EQ(readStadiumProperties(*fs::readFile(g.path("data/cmn/fifa.db"))),
            (StadiumProperties{12345, 77, 1950}));
  auto after = g.snapshot();
  // Only files under data/cmn may differ. A file that disappeared fails the test as well, because
  // at() throws for a missing key.
  for (const auto& [rel, bytes] : before)
    if (!rel.starts_with("data/cmn")) {
      EXPECT_TRUE(after.at(rel) == bytes) << rel;
    }
  // Every setting of both editions is gone, and the game's current stadium with them.
  EXPECT_FALSE(g.app->settings().get(ProgramTitle, "GAME_TCM\\Settings", "DBEdit"));
  // The value is -2 and not 0, because 0 is the base package's own first id and would mean that it
  // is still current.
  EXPECT_EQ(loadCurrentStadiumIds(*g.app).h1, -2);
}

// A missing backup is tolerated in the test above, but one that is present and unusable stops the
// uninstall. The file stays on disk and 0/7 stays current.
TEST(Uninstall, DamagedBackupIsKept) {
  GameFixture g;
  savePackageOrFail(g.appDir / "packages" / "base.sti", *makePackage("Base", 0, 7, {}));
  ASSERT_TRUE(saveCurrentStadiumIds(*g.app, 0, 7));
  ASSERT_TRUE(
      fs::writeFileAtomic(g.app->paths.BackupPath, Bytes{'S', 'T', 'I', 'X', 100, 0, 0, 0}));
  ScanLibrary(*g.app);
  ASSERT_EQ(prepareBasePackage(*g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  EXPECT_EQ(Uninstall(*g.app), UninstallResult::Failed);
  EXPECT_TRUE(std::filesystem::exists(g.app->paths.BackupPath));
  EXPECT_EQ(loadCurrentStadiumIds(*g.app).h1, 0);
}

TEST(MainSteps, MissingGameAndCommandLines) {
  GameFixture g;
  savePackageOrFail(g.appDir / "packages" / "base.sti", *makePackage("Base", 0, 7, {}));
  std::optional<FileLock> instance;
  g.app->paths.GamePath.clear();
  g.app->game.TheFat.reset();
  // With no game, the uninstall command ends without a message, while the plain start that follows
  // reports the missing game.
  EXPECT_EQ(runMainSteps(*g.app, " /uninstall ", instance), MainOutcome::End);
  EXPECT_TRUE(g.host.messages.empty());
  EXPECT_EQ(runMainSteps(*g.app, "", instance), MainOutcome::End);
  EXPECT_EQ(g.host.texts(), (std::vector<std::string>{"ERR_NOTINSTALLED: GAME_FIFA"}));
  EXPECT_FALSE(std::filesystem::exists(g.app->paths.BackupPath));

  g.host.messages.clear();
  // A new app replaces the one whose game path was cleared, so the next start finds the game
  // again.
  g.newApp();
  // An argument that is not the uninstall switch does not stop the normal start.
  EXPECT_EQ(runMainSteps(*g.app, "/other", instance), MainOutcome::ShowMainWindow);
  EXPECT_TRUE(instance);
  EXPECT_EQ(loadCurrentStadiumIds(*g.app).h2, 7);  // the base package was installed
  // The lock from the previous start is still held in "instance", so a start with a lock variable
  // of its own is turned away.
  std::optional<FileLock> second;
  EXPECT_EQ(runMainSteps(*g.app, "", second), MainOutcome::End);
  EXPECT_EQ(g.host.texts(), (std::vector<std::string>{"ERR_RUNNING: Turfwright"}));
}

// The window program on a player's game with an empty library: before it shows the game, it
// makes the package of the game's own stadium and installs it, which leaves every game file as it
// was; while the game runs it does neither (the first Replace asks again).
TEST(MainSteps, WindowStartOnAnEmptyLibraryMakesAndInstallsTheBasePackage) {
  GameFixture g;
  savePackageOrFail(g.appDir / "packages" / "other.sti",
                    *makePackage("Other", 5, 5, {{"", "data\\loose\\net.fsh", pattern(10, 1)}}));
  // The edition's single-instance lock in a runtime folder of this test's own.
  const auto runtime = g.dir.path() / "runtime";
  std::filesystem::create_directories(runtime);
  detail::ScopedEnvironment env({{"XDG_RUNTIME_DIR", runtime.string()}});
  const auto game = g.snapshot();
  // The order matters: the pass with the game running must leave no base package and no backup,
  // which could not be checked once the other pass had made them.
  for (const bool running : {true, false}) {
    g.newApp();
    MainStepsOptions options;
    options.recovery.gameRunning = [running] { return running; };
    // Declared inside the loop so that the lock is released after each pass; if it were still
    // held, the second start would be refused as already running.
    std::optional<FileLock> instance;
    ASSERT_EQ(runMainSteps(*g.app, "", instance, options), MainOutcome::ShowMainWindow) << running;
    EXPECT_TRUE(g.snapshot() == game) << running << ": the game changed";
    EXPECT_TRUE(g.host.messages.empty()) << ::testing::PrintToString(g.host.texts());
    EXPECT_EQ(static_cast<bool>(g.app->library.basePackage()), !running);
    EXPECT_EQ(std::filesystem::exists(g.app->paths.BackupPath), !running);
  }
  // The app is the one from the last pass, where the game was not running and the base package was
  // installed.
  ASSERT_TRUE(g.app->library.CurrentStadium);
  EXPECT_EQ(g.app->library.CurrentStadium->UniqueD1, 0);
  EXPECT_EQ(g.app->library.CurrentStadium->Name, kBaseName);
  EXPECT_EQ(loadCurrentStadiumIds(*g.app).h1, 0);
}

}  // namespace
}  // namespace tw::test
