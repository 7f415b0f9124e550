// A player's own game: the library starts empty, so the program makes the package of the game's
// own stadium itself, and the first installation and an uninstall give back every file as it was.
// And what a command that changes the game does when the installed stadium's package or the
// settings cannot be read: it says so and changes nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/program/settings.h"
#include "database/sample_db.h"
#include "platform/file_io.h"
#include "sandbox/game_snapshot.h"
#include "support/cli_runner.h"
#include "support/temp_dir.h"

namespace tw::test {
namespace {

SandboxGame sandboxWithLocale(const TempDir& dir) {
  SandboxOptions options;
  options.localeSource = tw::test::localeSourceDir();
  return buildSandboxGame(dir.path(), kFifaEdition, options);
}

void writeBytes(const std::filesystem::path& path, const Bytes& bytes) {
  ASSERT_TRUE(fs::writeFileAtomic(path, bytes)) << path;
}

// Every file of the folder compared byte for byte; an archive entry by entry (names in index
// order, contents, compressed or not), since a replaced entry may have moved inside it.
std::vector<std::string> changesSince(const GameSnapshot& before, const std::filesystem::path& dir,
                                      std::vector<std::string> ignore = {}) {
  return diffSnapshots(before, snapshotGame(dir), {false, std::move(ignore)});
}

// What the library keeps for itself: the lock, and the list of packages it has read whole.
const std::vector<std::string> kLibraryCache = {".turfwright.lock", "checked-packages.txt"};

// A player's game: nothing of the program's in it, an empty library, and language databases that
// each name the stadium in their own language (one outside Windows-1252), a property record
// whose unused bits are not zero. The stadium packages lie in a download folder.
struct PlayersGame {
  TempDir dir;
  SandboxGame g = sandboxWithLocale(dir);
  std::filesystem::path downloads = dir.path() / "downloads";

  PlayersGame() {
    std::filesystem::create_directories(downloads);
    for (const auto& p : g.packages) std::filesystem::rename(p.path, downloads / p.path.filename());
    for (size_t i = 0; i < LanguageCodes.size(); ++i) {
      std::string name = "Estadio " + std::string(LanguageCodes[i]) + std::string(i, 'x');
      if (LanguageCodes[i] == "jpn")
        name = "\xE3\x82\xB9\xE3\x82\xBF\xE3\x82\xB8\xE3\x82\xA2\xE3\x83\xA0";
      writeBytes(g.gameDir / "data" / "cmn" / "fe" / (std::string(LanguageCodes[i]) + ".db"),
                 makeSampleLanguageDb(name));
    }
    Bytes mainDb = makeSampleMainDb(kSandboxBaseProperties);
    mainDb[256 + 112 + 4] |= 0x0C;  // bits 36-37, which no installation writes
    mainDb[256 + 112 + 7] |= 0x55;  // bits 56-63
    writeBytes(g.mainDbPath, mainDb);
  }

  std::filesystem::path download(std::string_view name) const {
    return downloads / g.packageByName(name)->path.filename();
  }
};

TEST(CliBasePackage, EmptyLibraryAddInstallUninstallGivesEveryGameFileBack) {
  PlayersGame p;
  const GameSnapshot before = snapshotGame(p.g.gameDir);

  CliRun run = runCli(p.g, {"add", p.download("Arena Alpha").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(changesSince(before, p.g.gameDir).empty()) << "add changed the game";
  run = runCli(p.g, {"install", "Arena Alpha"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(changesSince(before, p.g.gameDir).empty()) << "nothing was installed";
  run = runCli(p.g, {"uninstall"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Every file byte for byte, the archives too: an entry the installation moved is back at its
  // own offset and the archive has its own size again.
  SnapshotDiffOptions bytesToo;
  bytesToo.compareArchiveBytes = true;
  const auto diff = diffSnapshots(before, snapshotGame(p.g.gameDir), bytesToo);
  EXPECT_TRUE(diff.empty()) << joinLines(diff);

  // The package of the game's own stadium stays in the library, an ordinary package.
  auto listing = nlohmann::json::parse(runCli(p.g, {"list", "--json"}).out);
  std::string baseFile;
  for (const auto& e : listing["stadiums"])
    if (e["unique_d1"] == 0) baseFile = e["file"];
  ASSERT_FALSE(baseFile.empty()) << listing.dump(2);
  run = runCli(p.g, {"info", baseFile, "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  auto info = nlohmann::json::parse(run.out);
  EXPECT_EQ(info["name"], "Estadio engxx");
  EXPECT_EQ(info["capacity"], kSandboxBaseProperties.capacity);
  EXPECT_EQ(info["year_built"], kSandboxBaseProperties.yearBuilt);
  EXPECT_EQ(info["home_team_id"], kSandboxBaseProperties.homeTeamId);
  EXPECT_TRUE(info["script"].empty()) << run.out;
}

TEST(CliBasePackage, UnreadableDatabaseIsNamedAndNothingChanges) {
  PlayersGame p;
  const std::filesystem::path eng = p.g.gameDir / "data" / "cmn" / "fe" / "eng.db";
  writeBytes(eng, Bytes(20, 0x41));
  ASSERT_EQ(runCli(p.g, {"add", p.download("Arena Alpha").string()}).status, 0);
  const GameSnapshot game = snapshotGame(p.g.gameDir);
  const GameSnapshot app = snapshotGame(p.g.appDir);
  CliRun run = runCli(p.g, {"install", "Arena Alpha"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(eng.string()), std::string::npos) << run.err;
  EXPECT_TRUE(changesSince(game, p.g.gameDir).empty());
  const auto appDiff = changesSince(app, p.g.appDir, kLibraryCache);
  EXPECT_TRUE(appDiff.empty()) << joinLines(appDiff);
  EXPECT_FALSE(std::filesystem::exists(p.g.backupFile));
}

// A game with Arena Alpha installed over the base package.
struct Installed {
  TempDir dir;
  SandboxGame g = sandboxWithLocale(dir);
  std::filesystem::path alpha = g.packageByName("Arena Alpha")->path;

  Installed() { EXPECT_EQ(runCli(g, {"install", "Arena Alpha"}).status, 0); }

  struct Both {
    GameSnapshot game;
    GameSnapshot app;
  };
  Both snapshot() const { return {snapshotGame(g.gameDir), snapshotGame(g.appDir)}; }
  std::vector<std::string> changes(const Both& before) const {
    auto diff = changesSince(before.game, g.gameDir);
    for (auto& line : changesSince(before.app, g.appDir, kLibraryCache))
      diff.push_back("app: " + line);
    return diff;
  }
};

TEST(CliRefusals, UnreadableInstalledPackageChangesNothing) {
  Installed s;
  Bytes truncated = *fs::readFile(s.alpha);
  truncated.resize(truncated.size() / 2);
  writeBytes(s.alpha, truncated);
  const auto before = s.snapshot();
  const auto settings = fs::readFile(s.g.settingsFile);
  const std::vector<std::vector<std::string>> commands = {
      {"add", (s.dir.path() / "missing.sti").string()},
      {"install", "Borough Park"},
      {"uninstall"},
  };
  for (const auto& args : commands) {
    CliRun run = runCli(s.g, args);
    EXPECT_EQ(run.status, 1) << args[0];
    const auto diff = s.changes(before);
    EXPECT_TRUE(diff.empty()) << args[0] << " changed:\n" << joinLines(diff);
    EXPECT_EQ(fs::readFile(s.g.settingsFile), settings) << args[0];
    if (args[0] != "add") {
      EXPECT_NE(run.err.find(s.alpha.filename().string()), std::string::npos)
          << args[0] << ": " << run.err;
    }
  }
}

// The settings, or the record of the game's current stadium, stand unreadable (a folder in the
// way): what is installed is not known, which is not "nothing installed".
TEST(CliRefusals, UnreadableSettingsOrCurrentStadiumChangeNothing) {
  for (const bool currentRecord : {false, true}) {
    SCOPED_TRACE(currentRecord ? "the current stadium's record" : "the settings file");
    Installed s;
    const std::filesystem::path unreadable =
        currentRecord ? currentStadiumFile(s.g.backupFile.parent_path()) : s.g.settingsFile;
    ASSERT_TRUE(!currentRecord || std::filesystem::exists(unreadable));
    std::filesystem::remove(unreadable);
    std::filesystem::create_directories(unreadable / "in-the-way");
    const auto before = s.snapshot();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"install", "Borough Park"}, {"uninstall"}}) {
      CliRun run = runCli(s.g, args);
      EXPECT_EQ(run.status, 1) << args[0];
      EXPECT_NE(run.err.find(unreadable.string()), std::string::npos) << run.err;
      const auto diff = s.changes(before);
      EXPECT_TRUE(diff.empty()) << args[0] << " changed:\n" << joinLines(diff);
    }
  }
}

}  // namespace
}  // namespace tw::test
