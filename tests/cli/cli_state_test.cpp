// What the command-line program may change and when: read-only commands leave the game, the
// backup and the library alone; an operation cut off waits for the user's answer; the game is not
// changed while another program, a window program that has it open among them, holds it.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <nlohmann/json.hpp>
#include <string>

#include "core/state/operation_record.h"
#include "platform/file_io.h"
#include "platform/game_folder_lock.h"
#include "platform/instance_lock.h"
#include "sandbox/game_snapshot.h"
#include "support/cli_runner.h"
#include "support/environment.h"
#include "support/lock_holder_process.h"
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

// The changing commands, for the tests that refuse them.
std::vector<std::vector<std::string>> changingCommands(const SandboxGame& g) {
  return {{"install", "Arena Alpha"},
          {"uninstall"},
          {"recover"},
          {"add", g.packageByName("Arena Alpha")->path.string()}};
}

// Every changing command is refused with the message given, and nothing changes.
void expectRefusedUnchanged(const SandboxGame& g, const std::string& message) {
  const Folders before = snapshotFolders(g);
  for (const std::vector<std::string>& args : changingCommands(g)) {
    CliRun run = runCli(g, args);
    EXPECT_EQ(run.status, 1) << args[0] << ": " << run.err;
    EXPECT_NE(run.err.find(message), std::string::npos) << args[0] << ": " << run.err;
    const auto diff = diffFolders(g, before);
    EXPECT_TRUE(diff.empty()) << args[0] << " changed:\n" << joinLines(diff);
  }
  // Looking is allowed.
  EXPECT_EQ(runCli(g, {"list"}).status, 0);
  EXPECT_EQ(runCli(g, {"status"}).status, 0);
}

long long thisProcessId() {
#ifdef _WIN32
  return static_cast<long long>(GetCurrentProcessId());
#else
  return static_cast<long long>(::getpid());
#endif
}

// A program of another session (another user, sudo, a desktop beside an SSH login) has another
// runtime folder; while it holds the game, every command that changes it is refused, naming it.
TEST(CliGameLock, TheHolderOfTheGameIsMetWhateverItsRuntimeFolder) {
  TempDir dir;
  SandboxGame g = stateGame(dir);
  const std::filesystem::path otherSession = dir / "other-session";
  std::filesystem::create_directories(otherSession);
  auto held = [&] {
    detail::ScopedEnvironment env({{"XDG_RUNTIME_DIR", otherSession.string()},
                                   {"TMP", otherSession.string()},
                                   {"TEMP", otherSession.string()}});
    return acquireGameFolderLock(g.gameDir);
  }();
  ASSERT_TRUE(held);
  expectRefusedUnchanged(g, "(process " + std::to_string(thisProcessId()) + ", ");

  held.reset();
  CliRun run = runCli(g, {"install", "Arena Alpha"});
  EXPECT_EQ(run.status, 0) << run.err;
}

// Restoring goes back to where the player was (Arena Alpha, current when Borough Park's
// installation was cut), and a finish that cannot finish says so and leaves that way open. With
// Arena Alpha's package gone too, the game's own content comes back, and the output says why.
TEST(CliRecover, RestoreGoesBackToTheStadiumBeforeAndAFinishThatCannotSaysSo) {
  for (const bool previousGone : {false, true}) {
    SCOPED_TRACE(previousGone ? "Arena Alpha's package gone" : "Arena Alpha in the library");
    Interrupted s;
    const auto borough = s.g.packageByName("Borough Park")->path;
    ASSERT_TRUE(fs::writeFileAtomic(borough, Bytes(40, 0x11)));
    CliRun run = runCli(s.g, {"recover", "--finish"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("recover --restore"), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::exists(s.record));
    EXPECT_TRUE(std::filesystem::exists(s.g.backupFile));

    if (previousGone) {
      ASSERT_TRUE(fs::removeFile(s.g.packageByName("Arena Alpha")->path));
    }
    run = runCli(s.g, {"recover", "--restore"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(std::filesystem::exists(s.record));
    EXPECT_EQ(run.err.find("no longer in the library") != std::string::npos, previousGone)
        << run.err;
    const std::string status = runCli(s.g, {"status"}).out;
    // The game's own content is the base package's (0:…), listed or not.
    const bool named = previousGone ? status.find("(0:") != std::string::npos ||
                                          status.find("(H1 0,") != std::string::npos
                                    : status.find("Arena Alpha (1201:1)") != std::string::npos;
    EXPECT_TRUE(named) << status;
    if (!previousGone) {
      EXPECT_EQ(runCli(s.g, {"verify"}).status, 0);
    }
  }
}

// A window program blocks changes to the game it has open, and to no other: its single-instance
// lock is the edition's, the game's lock is that game's.
TEST(CliWindowOpen, AWindowProgramBlocksOnlyTheGameItHasOpen) {
  TempDir dir;
  SandboxGame g = stateGame(dir);
  std::optional<FileLock> window;
  {
    detail::ScopedEnvironment env(sandboxRuntime(g));
    window = acquireInstanceLock(g.edition->Name);
  }
  ASSERT_TRUE(window);
  CliRun run = runCli(g, {"install", "Arena Alpha"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("already running"), std::string::npos) << run.err;
  window.reset();

#ifndef _WIN32
  struct Case {
    const char* program;
    const char* says;
    const char* doctorSays;
  };
  for (const Case& c :
       {Case{"turfwright_fifa", "is open in a window program of Turfwright",
             "a window program of Turfwright (process "},
        Case{"turfwright", "The command line of Turfwright", "the command line of Turfwright"}}) {
    SCOPED_TRACE(c.program);
    LockHolderProcess holder(g.gameDir, c.program, dir / "other-session");
    ASSERT_TRUE(holder.holding());
    expectRefusedUnchanged(g, c.says);
    EXPECT_NE(runCli(g, {"install", "Arena Alpha"}, true)
                  .err.find("(process " + std::to_string(holder.pid()) + ")"),
              std::string::npos);
    const CliRun doctor = runCli(g, {"doctor"});
    EXPECT_NE(doctor.out.find(c.doctorSays), std::string::npos) << doctor.out;
  }
#endif
}

// The app folder holds the library's lock file: when that cannot be created, the message says so
// and names the folder, instead of claiming another program is running.
TEST(CliAppFolder, ALockFileThatCannotBeCreatedIsNamed) {
  TempDir dir;
  SandboxGame g = stateGame(dir);
  std::filesystem::create_directories(g.appDir / ".turfwright.lock");
  CliRun run = runCli(g, {"install", "Arena Alpha"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.find("already running"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("The folder " + g.appDir.string() + " cannot be written"),
            std::string::npos)
      << run.err;
#ifndef _WIN32
  // A folder that may not be written (where the user is not the superuser, who may write anyway).
  std::filesystem::remove(g.appDir / ".turfwright.lock");
  std::filesystem::permissions(g.appDir, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  if (::access(g.appDir.c_str(), W_OK) != 0) {
    run = runCli(g, {"install", "Arena Alpha"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot be written (permission denied)"), std::string::npos) << run.err;
  }
  std::filesystem::permissions(g.appDir, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
#endif
}

}  // namespace
}  // namespace tw::test
