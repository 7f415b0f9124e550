// What a user reads from the command-line program: each command's own --help, messages that
// start their own line beside a progress bar, the line that says a command is done, and the
// texts of list, verify, plan and status in words rather than raw numbers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "core/program/version.h"
#include "platform/file_io.h"
#include "support/cli_runner.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"

namespace tw::test {
namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(CliHelp, EveryCommandHasItsOwnHelp) {
  TempDir dir;
  SandboxGame g = buildCliSandbox(dir.path());
  for (const char* command :
       {"status", "games", "list", "add", "install", "uninstall", "recover", "info", "pack", "demo",
        "big", "codec", "fathash", "plan", "verify", "doctor", "logs"}) {
    SCOPED_TRACE(command);
    for (const auto& words : {std::vector<std::string>{command, "--help"},
                              std::vector<std::string>{"--help", command}}) {
      CliRun run = runCli(g, words);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(run.out.starts_with(std::string("usage: turfwright ") + command)) << run.out;
      EXPECT_FALSE(contains(run.out, "GLOBAL OPTIONS")) << run.out;
    }
  }
}

// A warning or a log line while the bar is drawn begins a line of its own, and the bar goes on
// below it.
TEST(CliProgress, MessagesBesideTheBarStartTheirOwnLine) {
  TempDir dir;
  SandboxGame g = buildCliSandbox(dir.path());
  ASSERT_EQ(runCli(g, {"install", "Arena Alpha"}).status, 0);
  CliRun run = runCli(g, {"--progress=bar", "--verbose", "install", "Borough Park"}, false);
  ASSERT_EQ(run.status, 0) << run.err;
  size_t messages = 0;
  for (const char* prefix : {"log: ", "warning: ", "note: ", "error: "}) {
    for (size_t at = run.err.find(prefix); at != std::string::npos;
         at = run.err.find(prefix, at + 1)) {
      ++messages;
      EXPECT_TRUE(at == 0 || run.err[at - 1] == '\n')
          << prefix << "after: " << run.err.substr(at > 60 ? at - 60 : 0, 60);
    }
  }
  EXPECT_GT(messages, 0u) << run.err;
}

TEST(CliDone, EachChangeEndsWithALineThatSaysItIsDone) {
  TempDir dir;
  SandboxGame g = buildCliSandbox(dir.path());
  struct Case {
    std::vector<std::string> words;
    const char* line;
  };
  const Case cases[] = {
      {{"install", "arena alpha"}, "installed \"Arena Alpha\"\n"},
      {{"install", "--id", "1202:2"}, "installed \"Borough Park\"\n"},
      {{"uninstall"}, "uninstalled \"Borough Park\"; the game's own stadium is back\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0]);
    for (bool quiet : {false, true}) {
      CliRun run = runCli(g, c.words, quiet);
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(run.out.ends_with(c.line)) << run.out;
      if (c.words[0] == "uninstall") break;  // nothing is left to uninstall
    }
  }
  // With nothing installed, the line names no stadium (not an empty one).
  CliRun again = runCli(g, {"uninstall"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(again.out.ends_with("uninstalled; the game's own stadium is in place\n"))
      << again.out;
}

// A library folder given with --app-dir that holds no packages/ yet: the first add makes it.
TEST(CliAdd, IntoAnAppFolderWithoutItsLibraryFolder) {
  TempDir dir;
  SandboxGame g = buildCliSandbox(dir.path());
  const std::filesystem::path package = dir.path() / "aside.sti";
  std::filesystem::copy_file(g.packageByName("Borough Park")->path, package);
  std::filesystem::remove_all(g.packagesDir);
  CliRun run = runCli(g, {"add", package.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(g.packagesDir / "aside.sti")) << run.out << run.err;
}

TEST(CliList, AnEmptyLibrarySaysSoAndHowToFillIt) {
  TempDir dir;
  SandboxGame g = buildCliSandbox(dir.path());
  for (const auto& item : std::filesystem::directory_iterator(g.packagesDir))
    std::filesystem::remove(item.path());
  CliRun run = runCli(g, {"list"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(contains(run.out, "The stadium library is empty")) << run.out;
  EXPECT_TRUE(contains(run.out, "turfwright add FILE")) << run.out;
  // The machine-readable forms stay empty.
  EXPECT_EQ(nlohmann::json::parse(runCli(g, {"list", "--json"}).out)["stadiums"].size(), 0u);
  EXPECT_EQ(runCli(g, {"list", "--names"}).out, "");
}

TEST(CliList, NamesOnlyOneALine) {
  TempDir dir;
  SandboxGame g = buildCliSandbox(dir.path());
  CliRun run = runCli(g, {"list", "--names"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Arena Alpha\nBorough Park\nEstadio Base\nEst\xC3\xA1"
            "dio Cidade\n");
}

// A change that keeps the size is named as a change of content, not as two equal sizes; the
// question before overwriting counts its places in singular and plural.
TEST(CliVerify, DriftSaysWhatChangedAndCountsItsPlacesInWords) {
  TempDir dir;
  SandboxGame g = buildCliSandbox(dir.path());
  ASSERT_EQ(runCli(g, {"install", "Arena Alpha"}).status, 0);
  const std::filesystem::path net = g.gameDir / "data" / "Loose" / "net.fsh";
  Bytes same = *fs::readFile(net);
  same[10] ^= 0xFF;
  ASSERT_TRUE(fs::writeFileAtomic(net, same));
  CliRun run = runCli(g, {"verify"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.out, "(drifted: the content differs, same size 2600 bytes)")) << run.out;
  EXPECT_TRUE(contains(run.out, "1 of 18 places checked does not hold what was installed"))
      << run.out;
  run = runCli(g, {"install", "Borough Park"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.err, "one of its places was changed by something else")) << run.err;

  const std::filesystem::path crowd = g.gameDir / "data" / "SceneAssets" / "Crowd.dat";
  ASSERT_TRUE(fs::writeFileAtomic(crowd, Bytes(77, 1)));
  run = runCli(g, {"verify"});
  EXPECT_TRUE(contains(run.out, "(drifted: expected 900 bytes, found 77 bytes)")) << run.out;
  EXPECT_TRUE(contains(run.out, "2 of 18 places checked do not hold what was installed"))
      << run.out;
  run = runCli(g, {"install", "Borough Park"});
  EXPECT_TRUE(contains(run.err, "2 of its places were changed by something else")) << run.err;
}

TEST(CliPlan, SizesForPeopleAndExactWithBytes) {
  TempDir dir;
  SandboxGame g = buildCliSandbox(dir.path());
  CliRun run = runCli(g, {"plan", "install", "Arena Alpha"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(contains(run.out, "117616")) << run.out;
  EXPECT_TRUE(contains(run.out, "114.9 KiB -> 114.9 KiB")) << run.out;
  EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(bytes to write: +\d+\.\d (KiB|MiB)\n)")))
      << run.out;
  EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(\d+\.\d (MiB|GiB|TiB) free)"))) << run.out;
  run = runCli(g, {"plan", "install", "Arena Alpha", "--bytes"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(contains(run.out, "117616 -> 117616 bytes")) << run.out;
  EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(bytes to write: +\d+ bytes\n)"))) << run.out;
}

TEST(CliStatus, NamesTheCurrentStadium) {
  TempDir dir;
  SandboxGame g = buildCliSandbox(dir.path());
  const std::regex line(R"(current stadium: +([^\n]*)\n)");
  std::smatch found;
  CliRun run = runCli(g, {"status"});
  ASSERT_TRUE(std::regex_search(run.out, found, line)) << run.out;
  EXPECT_EQ(found[1].str(), "none");
  EXPECT_TRUE(
      nlohmann::json::parse(runCli(g, {"status", "--json"}).out)["current_stadium"].is_null());
  ASSERT_EQ(runCli(g, {"install", "Arena Alpha"}).status, 0);
  run = runCli(g, {"status"});
  ASSERT_TRUE(std::regex_search(run.out, found, line)) << run.out;
  EXPECT_EQ(found[1].str(), "Arena Alpha (1201:1)");
  EXPECT_EQ(nlohmann::json::parse(runCli(g, {"status", "--json"}).out)["current_stadium"],
            "Arena Alpha");
}

// The version is written one way: the project's "major.minor.revision", as the package's
// version is, by --version and in the About window of every language.
TEST(CliVersion, OneFormEverywhere) {
  const std::string version = std::to_string(kProgramMajorVersion) + "." +
                              std::to_string(kProgramMinorVersion) + "." +
                              std::to_string(ProgramRevision);
  EXPECT_EQ(kProgramVersionText, version);
  CliRun run = runProgram(builtProgram("turfwright"), {"--version"});
  EXPECT_EQ(run.out, "turfwright " + version + "\n");
  for (const auto& file : std::filesystem::directory_iterator(localeSourceDir())) {
    if (file.path().extension() != ".txt") continue;
    const std::string text = readWholeFile(file.path());
    const std::regex about(R"(\nABT_VERSION = [^\r\n]*%1\.%2\.%3[^%\r\n]*\r\n)");
    EXPECT_TRUE(std::regex_search(text, about)) << file.path();
  }
}

}  // namespace
}  // namespace tw::test
