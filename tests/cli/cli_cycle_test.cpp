// The command-line program end to end: install, install another, install it again, uninstall,
// on sandbox games of both editions; the library commands and their refusals.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "packages/pkg_writer.h"
#include "platform/file_io.h"
#include "platform/instance_lock.h"
#include "platform/settings_store.h"
#include "sandbox/game_snapshot.h"
#include "support/cli_runner.h"
#include "support/temp_dir.h"

namespace tw::test {
namespace {

SandboxGame buildGame(const TempDir& dir, const EditionProfile& edition) {
  SandboxOptions options;
  options.localeSource = tw::test::localeSourceDir();
  return buildSandboxGame(dir.path(), edition, options);
}

void expectGame(const SandboxGame& g, const CStadiumEntry* record, const DatabaseState& db,
                const std::string& when) {
  auto diff = diffSnapshots(expectedGame(g, record, db), snapshotGame(g.gameDir));
  EXPECT_TRUE(diff.empty()) << when << ":\n" << joinLines(diff);
  EXPECT_FALSE(std::filesystem::exists(g.outsidePath)) << when;
}

std::set<std::string> libraryFiles(const SandboxGame& g) {
  std::set<std::string> out;
  for (const auto& item : std::filesystem::directory_iterator(g.packagesDir))
    out.insert(item.path().filename().string());
  return out;
}

class CliCycle : public ::testing::TestWithParam<const EditionProfile*> {};

TEST_P(CliCycle, InstallAnotherAgainUninstall) {
  TempDir dir;
  SandboxGame g = buildGame(dir, *GetParam());
  const SandboxPackage& base = g.basePackage();
  const SandboxPackage& alpha = *g.packageByName("Arena Alpha");
  const SandboxPackage& borough = *g.packageByName("Borough Park");
  const DatabaseState original = originalDatabaseState(g);

  // Listing a fresh game changes nothing: nothing is current yet.
  CliRun run = runCli(g, {"list", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  auto listing = nlohmann::json::parse(run.out);
  EXPECT_TRUE(listing["skipped"].empty());
  auto doc = listing["stadiums"];
  ASSERT_EQ(doc.size(), 4u);
  std::vector<std::string> names;
  for (const auto& e : doc) names.push_back(e["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Arena Alpha", "Borough Park", "Estadio Base",
                                             "Est\xC3\xA1"
                                             "dio Cidade"}));
  EXPECT_FALSE(doc[2]["current"].get<bool>());
  EXPECT_EQ(doc[2]["unique_d2"], kSandboxBaseD2);
  EXPECT_EQ(doc[0]["picture"]["format"], "bmp");
  EXPECT_EQ(doc[1]["picture_big"]["width"], 160);
  EXPECT_FALSE(std::filesystem::exists(g.backupFile));

  // The first command that changes a fresh game installs the base package, which is the game's
  // own content.
  run = runCli(g, {"install", std::string(kSandboxBaseName)});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(g.backupFile));
  DatabaseState db = databaseStateAfter(original, *base.record, true);
  expectGame(g, nullptr, db, "after the base package");

  // Install A (its first installation over the base package), with progress on standard error.
  run = runCli(g, {"install", "Arena Alpha"}, /*quiet=*/false);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("progress: 100%"), std::string::npos) << run.err;
  db = databaseStateAfter(db, *alpha.record, true);
  expectGame(g, alpha.record.get(), db, "after Arena Alpha");

  // Install B by its identity: A's places go back first.
  run = runCli(g, {"install", "--id", "1202:2"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The archive that is not a BIG file is reported; nothing else is.
  EXPECT_NE(run.err.find("could not be opened"), std::string::npos) << run.err;
  // The installation passes that place over and succeeds: a warning, not an error.
  EXPECT_NE(run.err.find("warning: The game archive"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("error:"), std::string::npos) << run.err;
  db = databaseStateAfter(db, *borough.record, true);
  expectGame(g, borough.record.get(), db, "after Borough Park");

  run = runCli(g, {"install", "Borough Park"});
  ASSERT_EQ(run.status, 0) << run.err;
  expectGame(g, borough.record.get(), db, "after Borough Park again");

  run = runCli(g, {"list"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("* Borough Park"), std::string::npos) << run.out;

  // Uninstall: the game's own content everywhere, the base package in the databases.
  run = runCli(g, {"uninstall"});
  ASSERT_EQ(run.status, 0) << run.err;
  expectGame(g, nullptr, databaseStateAfter(original, *base.record, true), "after uninstall");
  auto diff = diffSnapshots(expectedGame(g, nullptr, original), snapshotGame(g.gameDir));
  EXPECT_TRUE(diff.empty()) << joinLines(diff);
  EXPECT_FALSE(std::filesystem::exists(g.backupFile));
  IniSettingsStore settings(g.settingsFile);
  EXPECT_FALSE(settings.get(ProgramTitle, std::string(g.edition->GameKey) + "\\Current", "H1"));
}

INSTANTIATE_TEST_SUITE_P(Editions, CliCycle, ::testing::Values(&kFifaEdition, &kTcmEdition),
                         [](const auto& param) { return std::string(param.param->Name); });

TEST(CliLibrary, AddRefusalsLeaveTheLibraryUnchanged) {
  TempDir dir;
  SandboxGame g = buildGame(dir, kFifaEdition);
  TempDir downloads;
  const SandboxPackage& alpha = *g.packageByName("Arena Alpha");
  auto write = [&](const std::string& file, int32_t d1, int32_t req) {
    CStadiumEntry copy = *alpha.record;
    copy.UniqueD1 = d1;
    copy.ReqVersion = req;
    copy.Name = "Download " + file;
    auto path = downloads.path() / file;
    EXPECT_TRUE(savePackage(path, copy, false));
    return path;
  };
  auto tooNew = write("future.sti", 3000, 33);
  auto junk = downloads.path() / "junk.sti";
  ASSERT_TRUE(fs::writeFileAtomic(junk, Bytes{'n', 'o', 'p', 'e'}));
  auto duplicate = downloads.path() / "copy_of_alpha.sti";
  ASSERT_TRUE(fs::writeFileAtomic(duplicate, *fs::readFile(alpha.path)));

  ASSERT_EQ(runCli(g, {"install", std::string(kSandboxBaseName)}).status, 0);
  const auto before = libraryFiles(g);
  struct Case {
    std::string file;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      {(downloads.path() / "missing.sti").string(), {"could not be found"}},
      {alpha.path.string(), {"already lies in the stadium library folder"}},
      {tooNew.string(), {"needs a newer version", "not a valid stadium package"}},
      {junk.string(), {"not a valid stadium package"}},
      {duplicate.string(), {"already in the library"}},
  };
  for (const auto& c : cases) {
    CliRun run = runCli(g, {"add", c.file});
    EXPECT_EQ(run.status, 1) << c.file;
    for (const auto& t : c.texts)
      EXPECT_NE(run.err.find(t), std::string::npos) << c.file << ": " << run.err;
    EXPECT_EQ(libraryFiles(g), before) << c.file;
  }

  // A name already taken gets a random hexadecimal prefix.
  auto fresh = write("arena_alpha.sti", 4000, 32);
  CliRun run = runCli(g, {"add", fresh.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  std::filesystem::path added(run.out.substr(0, run.out.find('\n')));
  EXPECT_EQ(added.parent_path(), g.packagesDir);
  EXPECT_TRUE(
      std::regex_match(added.filename().string(), std::regex("[0-9A-F]{1,4}_arena_alpha\\.sti")))
      << added;
  EXPECT_EQ(*fs::readFile(added), *fs::readFile(fresh));
  EXPECT_TRUE(std::filesystem::exists(fresh));
  EXPECT_EQ(libraryFiles(g).size(), before.size() + 1);
  run = runCli(g, {"list", "--json"});
  EXPECT_EQ(nlohmann::json::parse(run.out)["stadiums"].size(), 5u);

  // A library file whose data area is damaged is left out; the listing and a note say why.
  Bytes damaged = *fs::readFile(added);
  damaged.resize(damaged.size() - 1);
  ASSERT_TRUE(fs::writeFileAtomic(added, damaged));
  run = runCli(g, {"list", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  auto listing = nlohmann::json::parse(run.out);
  EXPECT_EQ(listing["stadiums"].size(), 4u);
  ASSERT_EQ(listing["skipped"].size(), 1u);
  EXPECT_EQ(listing["skipped"][0]["file"], added.string());
  EXPECT_FALSE(listing["skipped"][0]["reason"].get<std::string>().empty());
  EXPECT_NE(run.err.find("note: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(added.filename().string()), std::string::npos) << run.err;
}

TEST(CliLibrary, UsageMissingBaseMissingGameAndBusy) {
  TempDir dir;
  SandboxGame g = buildGame(dir, kTcmEdition);
  EXPECT_EQ(runCli(g, {"install"}).status, 2);
  EXPECT_EQ(runCli(g, {"install", "--id", "12"}).status, 2);
  EXPECT_EQ(runCli(g, {"list", "--bogus"}).status, 2);
  EXPECT_EQ(runCli(g, {"uninstall", "now"}).status, 2);
  EXPECT_EQ(runCli(g, {"add"}).status, 2);

  // No base package on a fresh game: the installation makes it from the game first.
  const auto baseFile = g.basePackage().path;
  const Bytes baseBytes = *fs::readFile(baseFile);
  std::filesystem::remove(baseFile);
  EXPECT_EQ(runCli(g, {"list"}).status, 0);
  CliRun run = runCli(g, {"install", "Arena Alpha"});
  EXPECT_EQ(run.status, 0) << run.err;
  const auto made = g.packagesDir / "game_own_stadium.sti";
  EXPECT_TRUE(std::filesystem::exists(made));
  EXPECT_EQ(runCli(g, {"uninstall"}).status, 0);
  std::filesystem::remove(made);
  ASSERT_TRUE(fs::writeFileAtomic(baseFile, baseBytes));

  // No game: the library is listed all the same; installing is refused.
  const auto nowhere = dir.path() / "no-game";
  run = runCli(g, {"list"}, true, &nowhere);
  EXPECT_EQ(run.status, 0) << run.err;
  run = runCli(g, {"install", "Arena Alpha"}, true, &nowhere);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("is not installed"), std::string::npos) << run.err;

  run = runCli(g, {"install", "Nowhere Stadium"});
  EXPECT_EQ(run.status, 1);

  // Another program is installing into this game.
  auto held = acquireOperationLock(g.appDir);
  ASSERT_TRUE(held);
  const auto snapshot = snapshotGame(g.gameDir);
  run = runCli(g, {"install", "Arena Alpha"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("is already running"), std::string::npos) << run.err;
  run = runCli(g, {"uninstall"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(diffSnapshots(snapshot, snapshotGame(g.gameDir), {true, {}}).empty());
}

}  // namespace
}  // namespace tw::test
