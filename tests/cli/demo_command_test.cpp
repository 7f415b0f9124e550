// `turfwright demo`: builds the sandbox game and its library where it is told, once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_io.h"
#include "sandbox/game_snapshot.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace tw {
namespace {

namespace stdfs = std::filesystem;

// The program's output, standard error joined to standard output, and its exit status.
test::ProgramRun runTurfwright(const std::vector<std::string>& args) {
  test::RunOptions options;
  // The checks below print run.out when they fail, so joining the streams puts the program's error
  // messages into the test log.
  options.errToOut = true;
  return test::runProgram(test::builtProgram("turfwright"), args, options);
}

TEST(DemoCommand, BuildsGameAndLibraryAndRefusesToBuildTwice) {
  test::TempDir dir;
  // The space in the name checks that the path survives as a single argument and as a folder to
  // build in.
  const stdfs::path target = dir / "demo dir";
  test::ProgramRun run = runTurfwright({"--edition", "tcm", "demo", target.string()});
  // Must stop here on failure: directory_iterator below throws if the packages folder was not
  // created.
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(fs::fileExists(target / "game" / "tcm2004.exe"));
  EXPECT_TRUE(fs::fileExists(target / "game" / "data" / "fifa.fat"));
  int packages = 0;
  for (const auto& item : stdfs::directory_iterator(target / "app" / "packages"))
    packages += item.path().extension() == ".sti" ? 1 : 0;
  EXPECT_EQ(packages, 4);
  EXPECT_TRUE(stdfs::exists(target / "app" / "Locale"));
  const std::string printed = run.out;
  for (const char* word :
       {"TURFWRIGHT_GAME_DIR=", "TURFWRIGHT_APP_DIR=", "TURFWRIGHT_SETTINGS=", "--game-dir",
        "--app-dir", "--settings", "settings.ini", "turfwright_tcm"})
    EXPECT_NE(printed.find(word), std::string::npos) << word << "\n" << printed;

  SnapshotDiffOptions bytesToo;
  bytesToo.compareArchiveBytes = true;
  // Taken between the two runs, so that whatever the refused second run altered in the game folder
  // shows up as a difference.
  const GameSnapshot before = snapshotGame(target / "game");
  // The second run leaves out --edition, so the refusal must come from the folder already being in
  // use, not from naming the same edition again.
  EXPECT_EQ(runTurfwright({"demo", target.string()}).status, 1);
  EXPECT_EQ(diffSnapshots(before, snapshotGame(target / "game"), bytesToo),
            std::vector<std::string>{});
  // The folder argument is required: leaving it out is wrong usage and exits with 2, while a
  // refused build exits with 1.
  EXPECT_EQ(runTurfwright({"demo"}).status, 2);
}

}  // namespace
}  // namespace tw
