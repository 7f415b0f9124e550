// What the command-line program may change and when: read-only commands leave the game, the
// backup and the library alone; an operation cut off waits for the user's answer; the game is not
// changed while a window program of the edition is open.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "core/operation_record.h"
#include "platform/file_io.h"
#include "platform/instance_lock.h"
#include "sandbox/game_snapshot.h"
#include "support/cli_runner.h"
#include "support/environment.h"
#include "support/temp_dir.h"

namespace tw::test {
namespace {

SandboxGame stateGame(const TempDir& dir) {
  SandboxOptions options;
  options.localeSource = tw::test::localeSourceDir();
  return buildSandboxGame(dir.path(), kFifaEdition, options);
}

// The game folder and the app folder (library, backup, records) as they are now. The library's
// compressed package is left out: the scan may rewrite it in plain form.
struct Folders {
  GameSnapshot game;
  GameSnapshot app;
};

Folders snapshotFolders(const SandboxGame& g) {
  return {snapshotGame(g.gameDir), snapshotGame(g.appDir)};
}

std::vector<std::string> diffFolders(const SandboxGame& g, const Folders& before) {
  SnapshotDiffOptions appOptions{true, {}};
  for (const auto& p : g.packages)
    if (p.compressed)
      appOptions.ignore.push_back(std::filesystem::relative(p.path, g.appDir).generic_string());
  appOptions.ignore.push_back(".turfwright.lock");
  std::vector<std::string> diff = diffSnapshots(before.game, snapshotGame(g.gameDir), {true, {}});
  for (auto& line : diffSnapshots(before.app, snapshotGame(g.appDir), appOptions))
    diff.push_back("app: " + line);
  return diff;
}

TEST(CliReadOnly, ListStatusAndInfoChangeNothing) {
  TempDir dir;
  SandboxGame g = stateGame(dir);
  // A fresh game: nothing is current yet, so a command that changes the game would first install
  // the base package and write the backup.
  const Folders before = snapshotFolders(g);
  const std::vector<std::vector<std::string>> commands = {
      {"list"},
      {"list", "--json"},
      {"status"},
      {"status", "--json"},
      {"info", g.packageByName("Arena Alpha")->path.string()},
  };
  for (const auto& args : commands) {
    CliRun run = runCli(g, args);
    EXPECT_EQ(run.status, 0) << args[0] << ": " << run.err;
    const auto diff = diffFolders(g, before);
    EXPECT_TRUE(diff.empty()) << args[0] << " changed:\n" << joinLines(diff);
    EXPECT_FALSE(std::filesystem::exists(g.backupFile)) << args[0];
  }
  // Nothing is current until a command that changes the game has run.
  auto listing = nlohmann::json::parse(runCli(g, {"list", "--json"}).out);
  for (const auto& e : listing["stadiums"]) EXPECT_FALSE(e["current"].get<bool>()) << e["name"];
}

// A record of an installation of Borough Park cut off while Arena Alpha was current.
struct Interrupted {
  TempDir dir;
  SandboxGame g = stateGame(dir);
  std::filesystem::path record = std::filesystem::path(g.backupFile.string() + ".pending");

  Interrupted() {
    CliRun run = runCli(g, {"install", "Arena Alpha"});
    EXPECT_EQ(run.status, 0) << run.err;
    PendingOperation op = pendingInstallOf(*g.packageByName("Borough Park")->record);
    op.phase = PendingPhase::Writing;
    const std::string text = formatPendingRecord(op);
    EXPECT_TRUE(fs::writeFileAtomic(
        record, ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
  }
};

TEST(CliRecover, WithoutAnAnswerNothingIsDecided) {
  Interrupted s;
  const Folders before = snapshotFolders(s.g);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"recover"}, {"install", "Arena Alpha"}, {"uninstall"}}) {
    CliRun run = runCliUnanswered(s.g, args);
    EXPECT_EQ(run.status, 2) << args[0] << ": " << run.err;
    EXPECT_NE(run.err.find("recover --finish"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("recover --restore"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Borough Park"), std::string::npos) << run.err;
    const auto diff = diffFolders(s.g, before);
    EXPECT_TRUE(diff.empty()) << args[0] << " changed:\n" << joinLines(diff);
  }
  // An answer given on the command line is an answer.
  CliRun run = runCli(s.g, {"--yes", "recover"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(std::filesystem::exists(s.record));
  EXPECT_NE(runCli(s.g, {"status"}).out.find("current stadium:  Borough Park (1202:2)"),
            std::string::npos);
}

TEST(CliRecover, StatusShowsTheInterruptedOperation) {
  Interrupted s;
  CliRun run = runCli(s.g, {"status"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("interrupted:"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Borough Park"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("recover --finish"), std::string::npos) << run.out;

  run = runCli(s.g, {"status", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  auto doc = nlohmann::json::parse(run.out);
  ASSERT_TRUE(doc["interrupted"].is_object()) << run.out;
  EXPECT_EQ(doc["interrupted"]["operation"], "install");
  EXPECT_EQ(doc["interrupted"]["phase"], "writing");
  EXPECT_EQ(doc["interrupted"]["name"], "Borough Park");
  EXPECT_EQ(doc["interrupted"]["unique_d1"], 1202);
  EXPECT_TRUE(std::filesystem::exists(s.record));

  ASSERT_EQ(runCli(s.g, {"recover", "--restore"}).status, 0);
  doc = nlohmann::json::parse(runCli(s.g, {"status", "--json"}).out);
  EXPECT_TRUE(doc["interrupted"].is_null()) << doc.dump();
}

// The window program of the edition holds its single-instance lock while it is open.
TEST(CliWindowOpen, GameIsNotChangedWhileTheWindowProgramRuns) {
  TempDir dir;
  SandboxGame g = stateGame(dir);
  std::optional<FileLock> window;
  {
    detail::ScopedEnvironment env(sandboxRuntime(g));
    window = acquireInstanceLock(g.edition->Name);
  }
  ASSERT_TRUE(window);
  const Folders before = snapshotFolders(g);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"install", "Arena Alpha"},
        {"uninstall"},
        {"recover"},
        {"add", g.packageByName("Arena Alpha")->path.string()}}) {
    CliRun run = runCli(g, args);
    EXPECT_EQ(run.status, 1) << args[0] << ": " << run.err;
    EXPECT_NE(run.err.find("error: Turfwright is already running"), std::string::npos)
        << args[0] << ": " << run.err;
    const auto diff = diffFolders(g, before);
    EXPECT_TRUE(diff.empty()) << args[0] << " changed:\n" << joinLines(diff);
  }
  // Looking is allowed.
  EXPECT_EQ(runCli(g, {"list"}).status, 0);
  EXPECT_EQ(runCli(g, {"status"}).status, 0);

  window.reset();
  CliRun run = runCli(g, {"install", "Arena Alpha"});
  EXPECT_EQ(run.status, 0) << run.err;
}

}  // namespace
}  // namespace tw::test
