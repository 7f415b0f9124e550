// The uninstall's own cases; the full cycle is in install_test.cpp.
#include "core/uninstall.h"

#include <gtest/gtest.h>

#include "core/library.h"
#include "core/main_steps.h"
#include "core/settings.h"
#include "support/game_fixture.h"
#include "support/package_records.h"

namespace tw::test {
namespace {

TEST(Uninstall, CommandLine) {
  EXPECT_TRUE(isUninstallCommandLine("/uninstall"));
  EXPECT_TRUE(isUninstallCommandLine("  /UNINSTALL  "));
  EXPECT_FALSE(isUninstallCommandLine("/uninstall now"));
  EXPECT_FALSE(isUninstallCommandLine("-uninstall"));
  EXPECT_FALSE(isUninstallCommandLine(""));
}

TEST(Uninstall, WithoutBasePackageNothingChanges) {
  GameFixture g;
  auto other = makePackage("Other", 5, 5, {{"", "data\\loose\\net.fsh", pattern(10, 1)}});
  other->Filename = g.appDir / "packages" / "other.sti";
  savePackageOrFail(other->Filename, *other);
  ASSERT_EQ(InstallStadium(*g.app, *other), InstallResult::Done);
  ASSERT_EQ(ScanLibrary(*g.app, false), ScanResult::Ready);
  const auto before = g.snapshot();
  const Bytes backup = *fs::readFile(g.app->paths.BackupPath);
  g.host.messages.clear();
  EXPECT_EQ(Uninstall(*g.app), UninstallResult::Failed);
  EXPECT_EQ(g.host.texts(), (std::vector<std::string>{"ERR_UNINSTALL: Turfwright"}));
  EXPECT_TRUE(g.snapshot() == before);
  EXPECT_EQ(*fs::readFile(g.app->paths.BackupPath), backup);
  EXPECT_EQ(loadCurrentStadiumIds(*g.app).h1, 5);
}

TEST(Uninstall, WithoutBackupTheDatabaseStillGetsTheBase) {
  GameFixture g;
  auto base = makePackage("Home Ground", 0, 7, {});
  base->Capacity = 12345;
  base->HomeTeamId = 77;
  base->yearbuilt = 1950;
  savePackageOrFail(g.appDir / "packages" / "base.sti", *base);
  ASSERT_TRUE(saveCurrentStadiumIds(*g.app, 0, 7));
  ASSERT_TRUE(g.app->settings().set(ProgramTitle, "GAME_TCM\\Settings", "DBEdit", "False"));
  ASSERT_EQ(ScanLibrary(*g.app, false), ScanResult::Ready);
  const auto before = g.snapshot();
  EXPECT_EQ(Uninstall(*g.app), UninstallResult::Done);
  EXPECT_TRUE(g.host.messages.empty());
  EXPECT_EQ(readStadiumName(*fs::readFile(g.path("data/cmn/fe/eng.db"))), "Home Ground");
  EXPECT_EQ(readStadiumProperties(*fs::readFile(g.path("data/cmn/fifa.db"))),
            (StadiumProperties{12345, 77, 1950}));
  auto after = g.snapshot();
  for (const auto& [rel, bytes] : before)
    if (!rel.starts_with("data/cmn")) {
      EXPECT_TRUE(after.at(rel) == bytes) << rel;
    }
  // Every setting of both editions is gone, and the game's current stadium with them.
  EXPECT_FALSE(g.app->settings().get(ProgramTitle, "GAME_TCM\\Settings", "DBEdit"));
  EXPECT_EQ(loadCurrentStadiumIds(*g.app).h1, -2);
}

TEST(Uninstall, DamagedBackupIsKept) {
  GameFixture g;
  savePackageOrFail(g.appDir / "packages" / "base.sti", *makePackage("Base", 0, 7, {}));
  ASSERT_TRUE(saveCurrentStadiumIds(*g.app, 0, 7));
  ASSERT_TRUE(
      fs::writeFileAtomic(g.app->paths.BackupPath, Bytes{'S', 'T', 'I', 'X', 100, 0, 0, 0}));
  ASSERT_EQ(ScanLibrary(*g.app, false), ScanResult::Ready);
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
  EXPECT_EQ(runMainSteps(*g.app, " /uninstall ", instance), MainOutcome::End);
  EXPECT_TRUE(g.host.messages.empty());
  EXPECT_EQ(runMainSteps(*g.app, "", instance), MainOutcome::End);
  EXPECT_EQ(g.host.texts(), (std::vector<std::string>{"ERR_NOTINSTALLED: GAME_FIFA"}));
  EXPECT_FALSE(std::filesystem::exists(g.app->paths.BackupPath));

  g.host.messages.clear();
  g.newApp();
  EXPECT_EQ(runMainSteps(*g.app, "/other", instance), MainOutcome::ShowMainWindow);
  EXPECT_TRUE(instance);
  EXPECT_EQ(loadCurrentStadiumIds(*g.app).h2, 7);  // the base package was installed
  std::optional<FileLock> second;
  EXPECT_EQ(runMainSteps(*g.app, "", second), MainOutcome::End);
  EXPECT_EQ(g.host.texts(), (std::vector<std::string>{"ERR_RUNNING: Turfwright"}));
}

}  // namespace
}  // namespace tw::test
