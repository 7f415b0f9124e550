// The commands that look without changing anything — plan, verify, doctor, logs — run as a user
// runs them on sandbox games, and the refusal of a restore over places changed behind the
// program's back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "archives/big.h"
#include "core/library/checked_packages.h"
#include "platform/file_io.h"
#include "sandbox/game_snapshot.h"
#include "support/cli_runner.h"
#include "support/temp_dir.h"

namespace tw::test {
namespace {

// Every file of the game and the app folder, and the settings. Left aside: the logs, the library,
// where the first scan may rewrite a compressed package in plain form, and the scan's list of the
// packages it has read whole (a refused install has still scanned the library).
std::map<std::string, Bytes> everything(const SandboxGame& g) {
  std::map<std::string, Bytes> out;
  for (const auto& root : {g.gameDir, g.appDir}) {
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
      if (!item.is_regular_file()) continue;
      const std::string rel = std::filesystem::relative(item.path(), g.root).generic_string();
      if (rel.find("/logs/") != std::string::npos || rel.find("/packages/") != std::string::npos ||
          item.path() == checkedPackagesFile(g.appDir))
        continue;
      out[rel] = *fs::readFile(item.path());
    }
  }
  if (auto settings = fs::readFile(g.settingsFile)) out["settings"] = *settings;
  return out;
}

// runCli with --yes after the --no it gives: the last answer given counts.
CliRun runCliYes(const SandboxGame& g, const std::vector<std::string>& args) {
  std::vector<std::string> words = {"--yes"};
  words.insert(words.end(), args.begin(), args.end());
  return runCli(g, words);
}

TEST(CliPlan, ChangesNothingAndItsSizesAreWhatInstallWrites) {
  TempDir dir;
  SandboxGame g = buildCliSandbox(dir.path());
  // On a fresh game too: a plan never installs the base package.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "fresh game" : "base package installed");
    const auto before = everything(g);
    CliRun run = runCli(g, {"plan", "install", "Arena Alpha", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(everything(g), before) << "plan changed something";
    const auto plan = nlohmann::json::parse(run.out);
    EXPECT_EQ(plan["stadium"], "Arena Alpha");
    EXPECT_GT(plan["bytes_written"].get<uint64_t>(), 0u);
    EXPECT_TRUE(plan["enough_space"].get<bool>());
    if (round == 0) {
      ASSERT_EQ(runCli(g, {"list"}).status, 0);  // installs the base package
    }
  }
  const auto plan =
      nlohmann::json::parse(runCli(g, {"plan", "install", "--id", "1201:1", "--json"}).out);
  CliRun run = runCli(g, {"install", "Arena Alpha"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(fs::fileSize(g.backupFile), plan["backup_file_size"].get<uint64_t>());
  for (const auto& place : plan["places"]) {
    if (place["action"] != "write" || place["kind"] == "database") continue;
    const std::filesystem::path path = place["path"].get<std::string>();
    std::optional<uint64_t> size;
    if (place["kind"] == "archive_entry") {
      CBig big;
      ASSERT_TRUE(big.OpenBig(path, CBig::Access::ReadOnly));
      auto bytes = big.GetData(place["entry"].get<std::string>());
      if (bytes) size = bytes->size();
    } else {
      size = fs::fileSize(path);
    }
    EXPECT_EQ(size, place["new_size"].get<uint64_t>()) << place.dump();
  }
  // The operation's log: every place ended as planned.
  run = runCli(g, {"logs", "--last"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("result: done"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("(planned "), std::string::npos) << run.out;
}

TEST(CliVerify, CleanAfterInstallDriftAfterAChangeAndTheRestoreRefusesWithoutYes) {
  TempDir dir;
  SandboxGame g = buildCliSandbox(dir.path());
  ASSERT_EQ(runCli(g, {"install", "Arena Alpha"}).status, 0);
  CliRun run = runCli(g, {"verify"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("every place holds what was installed"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("DRIFT"), std::string::npos) << run.out;

  // A game patch rewrites a file the stadium wrote.
  const std::filesystem::path net = g.gameDir / "data" / "Loose" / "net.fsh";
  const Bytes patched(333, 0x5A);
  ASSERT_TRUE(fs::writeFileAtomic(net, patched));
  run = runCli(g, {"verify"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("DRIFT"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("net.fsh"), std::string::npos) << run.out;
  const auto doc = nlohmann::json::parse(runCli(g, {"verify", "--json"}).out);
  EXPECT_TRUE(doc["drift"].get<bool>());

  // Installing another stadium would put the game's own file back over the patch: refused
  // unless --yes.
  for (const auto& command : {std::vector<std::string>{"install", "Borough Park"},
                              std::vector<std::string>{"uninstall"}}) {
    SCOPED_TRACE(command[0]);
    const auto before = everything(g);
    run = runCli(g, command);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("net.fsh"), std::string::npos) << run.err;
    EXPECT_EQ(everything(g), before);
  }
  run = runCliYes(g, {"install", "Borough Park"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(*fs::readFile(net), patched);
  EXPECT_EQ(runCli(g, {"verify"}).status, 0);
}

// A check that could not look at a place is no all-clear: an installed archive whose header is
// damaged and a backup that is gone are problems, the count names only places really checked,
// and the exit status says the check is not complete.
TEST(CliVerify, APlaceItCouldNotReadIsAProblemNotAnAllClear) {
  TempDir dir;
  SandboxGame g = buildCliSandbox(dir.path());
  ASSERT_EQ(runCli(g, {"install", "Arena Alpha"}).status, 0);
  std::filesystem::path archive;
  for (const auto& item : std::filesystem::recursive_directory_iterator(g.gameDir))
    if (item.path().filename() == "stadium.big") archive = item.path();
  ASSERT_FALSE(archive.empty());
  Bytes bytes = *fs::readFile(archive);
  std::fill(bytes.begin(), bytes.begin() + 4, uint8_t('X'));
  ASSERT_TRUE(fs::writeFileAtomic(archive, bytes));
  ASSERT_TRUE(fs::removeFile(g.backupFile));

  CliRun run = runCli(g, {"verify"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_EQ(run.out.find("every place holds what was installed"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("UNREADABLE"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("could not be read"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("backup: absent"), std::string::npos) << run.out;
  const auto doc = nlohmann::json::parse(runCli(g, {"verify", "--json"}).out);
  EXPECT_TRUE(doc["drift"].get<bool>());
  EXPECT_GT(doc["unreadable"].get<int>(), 0);
  EXPECT_LT(doc["checked"].get<size_t>(), doc["places"].size());
}

struct BrokenCase {
  const char* what;
  std::function<void(const SandboxGame&)> breakIt;
  const char* topic;  // the topic of the error line
};

TEST(CliDoctor, OkOnASandboxGameAndAnErrorWithItsFixOnABrokenOne) {
  const BrokenCase cases[] = {
      {"the FAT index is gone", [](const SandboxGame& g) { (void)fs::removeFile(g.fatPath); },
       "fat"},
      {"a language database is cut short",
       [](const SandboxGame& g) {
         const auto db = g.gameDir / "data" / "cmn" / "fe" / "eng.db";
         ASSERT_TRUE(fs::writeFileAtomic(db, Bytes(100, 0)));
       },
       "databases"},
      {"the backup is damaged",
       [](const SandboxGame& g) { ASSERT_TRUE(fs::writeFileAtomic(g.backupFile, Bytes(64, 1))); },
       "backup"},
      {"an operation was cut off",
       [](const SandboxGame& g) {
         ASSERT_TRUE(fs::writeFileAtomic(g.backupFile.string() + ".pending", Bytes(3, 'x')));
       },
       "locks"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    SandboxGame g = buildCliSandbox(dir.path());
    ASSERT_EQ(runCli(g, {"list"}).status, 0);
    const auto before = everything(g);
    CliRun run = runCli(g, {"doctor"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("error "), std::string::npos) << run.out;
    for (const char* topic : {"game", "edition", "writable", "space", "locks", "backup", "fat",
                              "archives", "databases", "library"})
      EXPECT_NE(run.out.find(std::string("ok      ") + topic), std::string::npos) << topic << "\n"
                                                                                  << run.out;
    EXPECT_EQ(everything(g), before) << "doctor changed something";

    c.breakIt(g);
    run = runCli(g, {"doctor", "--json"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    bool named = false;
    for (const auto& line : nlohmann::json::parse(run.out))
      if (line["level"] == "error" && line["topic"] == c.topic) {
        named = true;
        EXPECT_FALSE(line["fix"].get<std::string>().empty());
      }
    EXPECT_TRUE(named) << run.out;
  }
}

// A damaged FAT index matters to what writes the game, not to what only looks at it: the
// commands that change nothing say nothing of it on their own (doctor names it in its report).
TEST(CliReadOnly, CommandsThatOnlyLookSayNothingOfADamagedIndex) {
  TempDir dir;
  SandboxGame g = buildCliSandbox(dir.path());
  ASSERT_EQ(runCli(g, {"list"}).status, 0);
  ASSERT_TRUE(fs::writeFileAtomic(g.fatPath, Bytes{'B', 'F', 'A', 'T'}));
  for (const std::vector<std::string>& args : {std::vector<std::string>{"list"},
                                               {"status"},
                                               {"verify"},
                                               {"doctor"},
                                               {"info", g.packages.front().path.string()}}) {
    SCOPED_TRACE(args[0]);
    const CliRun run = runCli(g, args);
    EXPECT_EQ(run.err.find(g.fatPath.string()), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace tw::test
