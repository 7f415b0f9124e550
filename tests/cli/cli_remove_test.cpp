// `turfwright remove` into the freedesktop trash of a home of the test's own, never the
// installed stadium nor the base package; `turfwright list --filter`.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/cli_runner.h"
#include "support/temp_dir.h"

namespace tw::test {
namespace {

#ifndef _WIN32
// The trash is the freedesktop one here; under Wine the recycle bin would be the user's own.

// runCli with the trash of a home folder of the test's own.
CliRun runWithTrash(const SandboxGame& g, const std::filesystem::path& dataHome,
                    const std::vector<std::string>& args) {
  std::vector<std::string> words = {"--edition",  std::string(g.edition->Name),
                                    "--game-dir", g.gameDir.string(),
                                    "--app-dir",  g.appDir.string(),
                                    "--settings", g.settingsFile.string(),
                                    "--no",       "--quiet"};
  words.insert(words.end(), args.begin(), args.end());
  RunOptions options;
  options.env = sandboxRuntime(g);
  options.env.emplace_back("XDG_DATA_HOME", dataHome.string());
  return runProgram(builtProgram("turfwright"), words, options);
}

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CliRemove, MovesIntoTheTrashButKeepsCurrentAndBase) {
  TempDir dir;
  SandboxGame g = buildCliSandbox(dir.path());
  const auto trash = dir / "data" / "Trash";
  const auto alpha = g.packageByName("Arena Alpha")->path;
  const auto borough = g.packageByName("Borough Park")->path;
  ASSERT_EQ(runCli(g, {"install", "Borough Park"}).status, 0);

  CliRun run = runWithTrash(g, dir / "data", {"remove", "arena alpha"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Arena Alpha was moved to the trash"), std::string::npos) << run.out;
  EXPECT_FALSE(std::filesystem::exists(alpha));
  const auto trashed = trash / "files" / alpha.filename();
  EXPECT_TRUE(std::filesystem::exists(trashed));
  const std::string info = fileText(trash / "info" / (alpha.filename().string() + ".trashinfo"));
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=/", 0), 0u) << info;
  EXPECT_NE(info.find(alpha.filename().string()), std::string::npos) << info;
  EXPECT_NE(info.find("\nDeletionDate="), std::string::npos) << info;

  // The same name again: the second record gets a name of its own.
  ASSERT_TRUE(std::filesystem::copy_file(trashed, alpha));
  ASSERT_EQ(runWithTrash(g, dir / "data", {"remove", "Arena Alpha"}).status, 0);
  EXPECT_TRUE(std::filesystem::exists(trash / "files" /
                                      (alpha.stem().string() + ".2" + alpha.extension().string())));

  const auto base = g.basePackage();
  const struct {
    std::vector<std::string> args;
    std::string text;
  } refused[] = {
      {{"remove", "Borough Park"}, "is the installed stadium"},
      {{"remove", "--id", "0:" + std::to_string(base.record->UniqueD2)}, "the base package"},
      {{"remove", "Nowhere"}, "no stadium named"},
  };
  for (const auto& r : refused) {
    run = runWithTrash(g, dir / "data", r.args);
    EXPECT_EQ(run.status, 1) << r.args[1];
    EXPECT_NE(run.err.find(r.text), std::string::npos) << run.err;
  }
  EXPECT_TRUE(std::filesystem::exists(borough));
  EXPECT_TRUE(std::filesystem::exists(base.path));
  EXPECT_EQ(runCli(g, {"remove"}).status, 2);
}
#endif

TEST(CliList, FilterByNameOrLocation) {
  TempDir dir;
  SandboxGame g = buildCliSandbox(dir.path());
  const auto& alpha = *g.packageByName("Arena Alpha")->record;
  CliRun all = runCli(g, {"list"});
  ASSERT_EQ(all.status, 0) << all.err;
  CliRun byName = runCli(g, {"list", "--filter", "ARENA"});
  EXPECT_NE(byName.out.find("Arena Alpha"), std::string::npos) << byName.out;
  EXPECT_EQ(byName.out.find("Borough Park"), std::string::npos) << byName.out;
  if (!alpha.Location.empty()) {
    CliRun byLocation = runCli(g, {"list", "--filter", alpha.Location});
    EXPECT_NE(byLocation.out.find("Arena Alpha"), std::string::npos) << byLocation.out;
  }
  CliRun none = runCli(g, {"list", "--filter", "no such stadium anywhere"});
  EXPECT_EQ(none.status, 0);
  // No stadium line, and a word that the filter found none (not that the library is empty).
  EXPECT_EQ(none.out.find("Arena Alpha"), std::string::npos) << none.out;
  EXPECT_NE(none.out.find("no such stadium anywhere"), std::string::npos) << none.out;
  EXPECT_EQ(runCli(g, {"list", "--filter", ""}).out, all.out);
}

}  // namespace
}  // namespace tw::test
