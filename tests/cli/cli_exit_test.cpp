// Exit status and messages of the command-line program when a command does not fully succeed:
// it exits 1 and says why, with the cause in words and the path.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "packages/pkg_writer.h"
#include "platform/file_io.h"
#include "sandbox/game_snapshot.h"
#include "support/cli_runner.h"
#include "support/package_records.h"
#include "support/temp_dir.h"

namespace tw::test {
namespace {

SandboxGame exitGame(const TempDir& dir) {
  SandboxOptions options;
  options.localeSource = tw::test::localeSourceDir();
  return buildSandboxGame(dir.path(), kFifaEdition, options);
}

// A language database replaced by a folder cannot be written: the check before the first change
// refuses the installation, naming the file, and nothing is changed or left to recover.
TEST(CliExit, DatabaseThatIsAFolderIsRefusedBeforeAnyChange) {
  TempDir dir;
  SandboxGame g = exitGame(dir);
  ASSERT_EQ(runCli(g, {"install", std::string(kSandboxBaseName)}).status, 0);
  const auto eng = g.gameDir / "data" / "cmn" / "fe" / "eng.db";
  std::filesystem::remove(eng);
  std::filesystem::create_directory(eng);

  CliRun run = runCli(g, {"install", "Arena Alpha"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("error: The game database " + eng.string() + " is missing or damaged"),
            std::string::npos)
      << run.err;
  // A failure is an error, not a warning: every message of this failed command says so.
  EXPECT_EQ(run.err.find("warning: "), std::string::npos) << run.err;
  run = runCli(g, {"status"});
  EXPECT_NE(run.out.find(" (0:"), std::string::npos) << run.out;  // the base package is current

  // Once the folder is a database again, the installation goes through.
  std::filesystem::remove(eng);
  std::filesystem::copy_file(g.gameDir / "data" / "cmn" / "fe" / "fre.db", eng);
  run = runCli(g, {"install", "Arena Alpha"});
  EXPECT_EQ(run.status, 0) << run.err;
  run = runCli(g, {"status"});
  EXPECT_NE(run.out.find("current stadium:  Arena Alpha (1201:1)"), std::string::npos) << run.out;
}

// What the check before the first change refuses: `plan` says so and exits 1, `install` says why
// and exits 1, and the game is as it was.
TEST(CliExit, PlanAndInstallSayWhatTheCheckRefuses) {
  struct Case {
    const char* name;
    const char* chosen;
    std::function<void(const SandboxGame&)> arrange;
    std::function<std::string(const SandboxGame&)> said;
  };
  const Case cases[] = {
      {"a package that writes the FAT index", "Hostile",
       [](const SandboxGame& g) {
         auto hostile = makePackage("Hostile", 300, 3, {{"", "data\\fifa.fat", Bytes(64, 1)}});
         ASSERT_TRUE(savePackage(g.packagesDir / "hostile.sti", *hostile, false));
       },
       [](const SandboxGame&) { return std::string("writes the file data\\fifa.fat"); }},
      {"a FAT index with a bad magic", "Arena Alpha",
       [](const SandboxGame& g) {
         auto image = *fs::readFile(g.fatPath);
         image[0] = 'X';
         ASSERT_TRUE(fs::writeFileAtomic(g.fatPath, image));
       },
       [](const SandboxGame& g) {
         return "file index " + g.fatPath.string() + " is missing or damaged";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    SandboxGame g = exitGame(dir);
    c.arrange(g);
    const std::string said = c.said(g);
    const GameSnapshot before = snapshotGame(g.gameDir);
    CliRun run = runCli(g, {"plan", "install", c.chosen});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("error: would refuse: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
    run = runCli(g, {"install", c.chosen});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("error: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
    EXPECT_TRUE(diffSnapshots(before, snapshotGame(g.gameDir)).empty());
  }
}

// A backup that is gone while another stadium is current: refused unless --yes.
TEST(CliExit, MissingBackupNeedsYes) {
  TempDir dir;
  SandboxGame g = exitGame(dir);
  ASSERT_EQ(runCli(g, {"install", "Arena Alpha"}).status, 0);
  std::filesystem::remove(g.backupFile);
  CliRun run = runCli(g, {"install", "Borough Park"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find(g.backupFile.string()), std::string::npos) << run.err;
  run = runCli(g, {"--yes", "install", "Borough Park"});
  EXPECT_EQ(run.status, 0) << run.err;
}

}  // namespace
}  // namespace tw::test
