// The state of each game folder is its own: two games of one edition sharing one library, the
// same game reached through another spelling, the state of the former one-per-edition layout,
// and game folders moved or copied elsewhere.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/state/operation_record.h"
#include "platform/file_io.h"
#include "platform/settings_store.h"
#include "sandbox/game_snapshot.h"
#include "support/cli_runner.h"
#include "support/temp_dir.h"

namespace tw::test {
namespace {

namespace stdfs = std::filesystem;

// A second game folder of the same edition, beside the first one's library.
stdfs::path secondGame(const TempDir& dir) {
  SandboxOptions options;
  options.withLibrary = false;
  return buildSandboxGame(dir.path(), kFifaEdition, options).gameDir;
}

void expectSame(const GameSnapshot& expected, const stdfs::path& game, const std::string& when) {
  auto diff = diffSnapshots(expected, snapshotGame(game));
  EXPECT_TRUE(diff.empty()) << when << ":\n" << joinLines(diff);
}

CliRun on(const SandboxGame& g, const stdfs::path& game, std::vector<std::string> args) {
  return runCli(g, args, true, &game);
}

nlohmann::json statusOf(const SandboxGame& g, const stdfs::path& game) {
  CliRun run = on(g, game, {"status", "--json"});
  EXPECT_EQ(run.status, 0) << run.err;
  return nlohmann::json::parse(run.out);
}

void copyFolder(const stdfs::path& from, const stdfs::path& to) {
  stdfs::copy(from, to, stdfs::copy_options::recursive);
}

TEST(GameState, TwoGamesOfOneEditionKeepTheirOwnBackup) {
  TempDir dir;
  TempDir other;
  SandboxGame g = buildCliSandbox(dir.path());
  const stdfs::path game1 = g.gameDir;
  const stdfs::path game2 = secondGame(other);
  const GameSnapshot original1 = snapshotGame(game1);
  const GameSnapshot original2 = snapshotGame(game2);

  ASSERT_EQ(on(g, game1, {"install", "Arena Alpha"}).status, 0);
  CliRun run = on(g, game2, {"install", "Borough Park"});
  ASSERT_EQ(run.status, 0) << run.err;
  const GameSnapshot withBorough = snapshotGame(game2);
  run = on(g, game1, {"uninstall"});
  ASSERT_EQ(run.status, 0) << run.err;
  expectSame(original1, game1, "game 1 after its uninstall");
  expectSame(withBorough, game2, "game 2 after game 1's uninstall");

  run = on(g, game2, {"verify"});
  EXPECT_EQ(run.status, 0) << run.err << run.out;
  EXPECT_NE(run.out.find("Borough Park"), std::string::npos) << run.out;
  const auto s1 = statusOf(g, game1);
  const auto s2 = statusOf(g, game2);
  EXPECT_NE(s1["backup_file"], s2["backup_file"]);
  EXPECT_EQ(s2["state"]["game_folder"], game2.string());
  EXPECT_TRUE(s2["backup_present"].get<bool>());

  run = on(g, game2, {"uninstall"});
  ASSERT_EQ(run.status, 0) << run.err;
  expectSame(original2, game2, "game 2 after its uninstall");
}

TEST(GameState, OneGameUnderTwoSpellingsIsOneGame) {
  TempDir dir;
  SandboxGame g = buildCliSandbox(dir.path());
  const GameSnapshot original = snapshotGame(g.gameDir);
#ifdef _WIN32
  // The same folder in other letters (the file system does not tell them apart).
  const stdfs::path link = g.gameDir.parent_path() / "GAME";
#else
  // The same folder through a link.
  const stdfs::path link = dir.path() / "link-to-game";
  stdfs::create_directory_symlink(g.gameDir, link);
#endif

  ASSERT_EQ(on(g, link, {"install", "Arena Alpha"}).status, 0);
  EXPECT_EQ(statusOf(g, link)["backup_file"], statusOf(g, g.gameDir)["backup_file"]);
  CliRun run = on(g, g.gameDir, {"uninstall"});
  ASSERT_EQ(run.status, 0) << run.err;
  expectSame(original, g.gameDir, "after the uninstall under the other spelling");
}

// The former layout: the backup beside the library, the current stadium in the settings.
TEST(GameState, TheFormerOnePerEditionStateIsKeptForItsGame) {
  TempDir dir;
  TempDir other;
  SandboxGame g = buildCliSandbox(dir.path());
  const stdfs::path game2 = secondGame(other);
  const GameSnapshot original = snapshotGame(g.gameDir);
  ASSERT_EQ(on(g, g.gameDir, {"install", "Arena Alpha"}).status, 0);
  const GameSnapshot withAlpha = snapshotGame(g.gameDir);
  const auto status = statusOf(g, g.gameDir);
  const stdfs::path state = stdfs::path(status["backup_file"].get<std::string>()).parent_path();
  stdfs::rename(state / std::string(kFifaEdition.BackupFileName),
                g.appDir / std::string(kFifaEdition.BackupFileName));
  IniSettingsStore settings(g.settingsFile);
  auto ids = std::to_string(g.packageByName("Arena Alpha")->record->UniqueD1);
  ASSERT_TRUE(settings.set("Turfwright", "GAME_FIFA\\Current", "H1", ids));
  ASSERT_TRUE(settings.set("Turfwright", "GAME_FIFA\\Current", "H2",
                           std::to_string(g.packageByName("Arena Alpha")->record->UniqueD2)));
  stdfs::remove_all(state.parent_path());

  // Another game of the edition, where nothing is installed, is not given that state.
  CliRun run = on(g, game2, {"install", "Borough Park"});
  ASSERT_EQ(run.status, 0) << run.err;
  expectSame(withAlpha, g.gameDir, "the first game after the other's install");
  run = on(g, g.gameDir, {"uninstall"});
  ASSERT_EQ(run.status, 0) << run.err;
  expectSame(original, g.gameDir, "after the uninstall with the former state");
}

// An operation cut off under the former layout: its record goes to the game opened first, and the
// way out of it works there.
TEST(GameState, TheFormerRecordOfACutOffOperationIsKeptForTheGame) {
  TempDir dir;
  SandboxGame g = buildCliSandbox(dir.path());
  const GameSnapshot original = snapshotGame(g.gameDir);
  ASSERT_EQ(on(g, g.gameDir, {"install", "Arena Alpha"}).status, 0);
  const stdfs::path state = g.backupFile.parent_path();
  const stdfs::path legacyBackup = g.appDir / std::string(kFifaEdition.BackupFileName);
  stdfs::rename(g.backupFile, legacyBackup);
  const std::string record =
      formatPendingRecord(pendingInstallOf(*g.packageByName("Arena Alpha")->record));
  ASSERT_TRUE(fs::writeFileAtomic(
      stdfs::path(legacyBackup.string() + ".pending"),
      ByteSpan(reinterpret_cast<const uint8_t*>(record.data()), record.size())));
  stdfs::remove_all(state.parent_path());

  const auto status = statusOf(g, g.gameDir);
  EXPECT_FALSE(status["interrupted"].is_null()) << status.dump();
  EXPECT_TRUE(status["backup_present"].get<bool>()) << status.dump();
  CliRun run = on(g, g.gameDir, {"recover", "--restore"});
  ASSERT_EQ(run.status, 0) << run.err;
  expectSame(original, g.gameDir, "after the restore with the former record");
}

// A game folder put back in its place (restored from a copy, or its disk numbered anew) has another
// identity under the same name: it keeps its state, even before anything compares its content.
TEST(GameState, AGameFolderPutBackInItsPlaceKeepsItsState) {
  TempDir dir;
  SandboxGame g = buildCliSandbox(dir.path());
  const GameSnapshot original = snapshotGame(g.gameDir);
  ASSERT_EQ(on(g, g.gameDir, {"install", "Arena Alpha"}).status, 0);
  const std::string before = statusOf(g, g.gameDir)["state"]["key"];
  const stdfs::path saved = dir.path() / "saved";
  copyFolder(g.gameDir, saved);
  stdfs::remove_all(g.gameDir);
  stdfs::rename(saved, g.gameDir);

  const auto status = statusOf(g, g.gameDir);
  EXPECT_NE(status["state"]["key"], before);
  EXPECT_EQ(status["h1"], g.packageByName("Arena Alpha")->record->UniqueD1);
  EXPECT_TRUE(status["backup_present"].get<bool>());
  CliRun run = on(g, g.gameDir, {"uninstall"});
  ASSERT_EQ(run.status, 0) << run.err;
  expectSame(original, g.gameDir, "the game put back after its uninstall");
}

TEST(GameState, AMovedGameAdoptsItsStateAndACopyGetsItsOwn) {
  TempDir dir;
  SandboxGame g = buildCliSandbox(dir.path());
  const GameSnapshot original = snapshotGame(g.gameDir);
  ASSERT_EQ(on(g, g.gameDir, {"install", "Arena Alpha"}).status, 0);
  const GameSnapshot withAlpha = snapshotGame(g.gameDir);

  // A copy while the original stays: its own copy of the backup.
  const stdfs::path copy = dir.path() / "copy";
  copyFolder(g.gameDir, copy);
  CliRun run = on(g, copy, {"uninstall"});
  ASSERT_EQ(run.status, 0) << run.err;
  expectSame(original, copy, "the copy after its uninstall");
  EXPECT_TRUE(stdfs::exists(g.backupFile)) << "the original's backup is its own";
  expectSame(withAlpha, g.gameDir, "the original after the copy's uninstall");

  // A move to another file system (a copy, then the original removed): adopted, not copied.
  const stdfs::path moved = dir.path() / "moved";
  copyFolder(g.gameDir, moved);
  stdfs::remove_all(g.gameDir);
  run = on(g, moved, {"install", "Borough Park"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(statusOf(g, moved)["state"]["game_folder"], moved.string());
  EXPECT_FALSE(stdfs::exists(g.backupFile.parent_path())) << "the state was moved over";
  run = on(g, moved, {"uninstall"});
  ASSERT_EQ(run.status, 0) << run.err;
  expectSame(original, moved, "the moved game after its uninstall");
}

}  // namespace
}  // namespace tw::test
