// Exit status and messages of the command-line program when a command does not fully succeed:
// it exits 1 and says why, with the cause in words and the path.
#include <gtest/gtest.h>

#include <filesystem>

#include "sandbox/game_snapshot.h"
#include "support/cli_runner.h"
#include "support/temp_dir.h"

namespace tw::test {
namespace {

SandboxGame exitGame(const TempDir& dir) {
  SandboxOptions options;
  options.localeSource = tw::test::localeSourceDir();
  return buildSandboxGame(dir.path(), kFifaEdition, options);
}

// A language database replaced by a folder cannot be written: the installation is not whole.
TEST(CliExit, DatabaseThatCannotBeWrittenFailsTheInstallWithItsCause) {
  TempDir dir;
  SandboxGame g = exitGame(dir);
  ASSERT_EQ(runCli(g, {"install", std::string(kSandboxBaseName)}).status, 0);
  const auto eng = g.gameDir / "data" / "cmn" / "fe" / "eng.db";
  std::filesystem::remove(eng);
  std::filesystem::create_directory(eng);

  CliRun run = runCli(g, {"install", "Arena Alpha"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("error: Cause: is a folder (" + eng.string() + ")"), std::string::npos)
      << run.err;
  // A failure is an error, not a warning: every message of this failed command says so.
  EXPECT_EQ(run.err.find("warning: "), std::string::npos) << run.err;

  // The record stays: once the folder is a database again, recovery finishes the installation.
  std::filesystem::remove(eng);
  std::filesystem::copy_file(g.gameDir / "data" / "cmn" / "fe" / "fre.db", eng);
  run = runCli(g, {"recover", "--finish"});
  EXPECT_EQ(run.status, 0) << run.err;
  run = runCli(g, {"status"});
  EXPECT_NE(run.out.find("current stadium:  Arena Alpha (1201:1)"), std::string::npos) << run.out;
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
