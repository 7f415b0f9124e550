// The plan of an installation and an uninstall: it changes nothing, and the sizes it gives are
// the ones the operation then leaves at every place and in the backup. A disk without the space
// it needs stops the operation before it changes anything.
#include "core/inspection/plan.h"

#include <gtest/gtest.h>

#include "core/library/library.h"
#include "core/operations/base_install.h"
#include "core/operations/operation_log.h"
#include "core/state/operation_record.h"
#include "core/use_cases/recover_operation.h"
#include "core/use_cases/replace_stadium.h"
#include "core/use_cases/uninstall_stadium.h"
#include "platform/fault_seam.h"
#include "support/game_fixture.h"
#include "support/package_records.h"

namespace tw::test {
namespace {

// A game with the base package installed and two stadiums that write archive entries of every
// kind, a loose file of the game and one the game does not have.
struct PlannedGame {
  GameFixture g;
  StadiumEntryRef alpha, borough;

  PlannedGame() {
    savePackageOrFail(g.appDir / "packages" / "base.sti", *makePackage("Base", 0, 7, {}));
    savePackageOrFail(
        g.appDir / "packages" / "alpha.sti",
        *makePackage("Alpha", 5, 1,
                     {{"data\\sceneassets\\stadium.big", "stad_1.rx2", pattern(4000, 20)},
                      {"data\\fe\\art.big", "logo.fsh", pattern(3000, 21)},
                      {"data\\whole.big", "w2.dat", pattern(1200, 22)},
                      {"", "data\\loose\\net.fsh", pattern(900, 23)},
                      {"", "data\\new\\extra.dat", pattern(100, 24)}}));
    savePackageOrFail(
        g.appDir / "packages" / "borough.sti",
        *makePackage("Borough", 6, 1,
                     {{"data\\sceneassets\\stadium.big", "last.dat", pattern(600, 30)},
                      {"", "data\\loose\\net.fsh", pattern(50, 31)}}));
    ScanLibrary(*g.app);
    EXPECT_EQ(prepareBasePackage(*g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
    alpha = g.app->library.find(5, 1);
    borough = g.app->library.find(6, 1);
    EXPECT_TRUE(alpha && borough);
    g.host.messages.clear();
  }

  OperationSink sink() const {
    OperationSink s;
    s.gameRunning = [] { return false; };
    return s;
  }

  // The game, the backup and the settings, byte for byte.
  std::map<std::string, Bytes> everything() const {
    auto out = g.snapshot();
    for (const auto& file : {g.sandbox.backupFile, g.sandbox.settingsFile})
      if (auto bytes = fs::readFile(file)) out["<" + file.filename().string() + ">"] = *bytes;
    return out;
  }
};

// The size a place holds now; nullopt when it is not there.
std::optional<uint64_t> sizeAt(const PlannedPlace& place) {
  if (place.kind == PlaceKind::ArchiveEntry) {
    auto bytes = archiveEntry(place.path, place.entryName);
    return bytes ? std::optional<uint64_t>(bytes->size()) : std::nullopt;
  }
  return fs::fileSize(place.path);
}

// Every place ends with the size of the last step the plan gives it, and the backup is as large as
// planned.
void expectPlanCarriedOut(const OperationPlan& plan, const std::filesystem::path& backup) {
  std::map<std::string, const PlannedPlace*> last;
  for (const PlannedPlace& place : plan.places)
    if (place.action != PlaceAction::Skip)
      last[place.path.string() + "|" + place.entryName] = &place;
  ASSERT_FALSE(last.empty());
  for (const auto& [key, place] : last) {
    SCOPED_TRACE(key);
    if (place->action == PlaceAction::Remove) {
      EXPECT_FALSE(sizeAt(*place));
    } else {
      EXPECT_EQ(sizeAt(*place), place->newSize);
    }
  }
  if (plan.kind == PlanKind::Install) {
    EXPECT_EQ(fs::fileSize(backup), plan.backupFileSize);
  }
}

TEST(OperationPlan, ChangesNothingAndMatchesWhatTheOperationWrites) {
  PlannedGame game;
  // Alpha over the base package, Borough over Alpha (Alpha's places go back first, its added file
  // is removed), Alpha again, then the uninstall.
  for (const StadiumEntryRef& next : {game.alpha, game.borough, game.alpha, StadiumEntryRef()}) {
    SCOPED_TRACE(next ? next->Name : "uninstall");
    const auto before = game.everything();
    const PlanResult planned = next ? planInstall(*game.g.app, *next) : planUninstall(*game.g.app);
    ASSERT_TRUE(planned.plan) << planned.error;
    EXPECT_EQ(game.everything(), before) << "the plan changed something";
    EXPECT_TRUE(game.g.host.messages.empty()) << testing::PrintToString(game.g.host.texts());
    EXPECT_TRUE(planned.plan->enoughSpace());

    uint64_t written = 0;
    for (const PlannedPlace& p : planned.plan->places)
      if (p.action == PlaceAction::Write || p.action == PlaceAction::Restore) written += p.newSize;
    EXPECT_EQ(planned.plan->bytesWritten, written);

    const bool done = next ? replaceStadium(*game.g.app, next, game.sink()).ok()
                           : uninstallStadium(*game.g.app, game.sink()).ok();
    ASSERT_TRUE(done) << testing::PrintToString(game.g.host.texts());
    expectPlanCarriedOut(*planned.plan, game.g.sandbox.backupFile);
    game.g.host.messages.clear();
  }
}

TEST(OperationPlan, TellsWhatMovesAndWhatTheBackupKeeps) {
  PlannedGame game;
  const PlanResult planned = planInstall(*game.g.app, *game.alpha);
  ASSERT_TRUE(planned.plan);
  std::map<std::string, PlannedPlace> byName;
  for (const PlannedPlace& p : planned.plan->places)
    byName[p.entryName.empty() ? p.path.filename().string() : p.entryName] = p;
  // stad_1.rx2 is not the archive's last entry: written elsewhere; the game's 3000 bytes are kept.
  EXPECT_TRUE(byName.at("stad_1.rx2").moves);
  EXPECT_EQ(byName.at("stad_1.rx2").currentSize, 3000u);
  EXPECT_EQ(byName.at("stad_1.rx2").newSize, 4000u);
  EXPECT_EQ(byName.at("stad_1.rx2").backupSize, 3000u);
  // The compressed entry: its content sizes, not its stored ones.
  EXPECT_EQ(byName.at("logo.fsh").currentSize, 4000u);
  // A file the game does not have: nothing now, nothing kept but the note that it was absent.
  EXPECT_FALSE(byName.at("extra.dat").currentSize);
  EXPECT_TRUE(byName.at("extra.dat").backedUp);
  EXPECT_EQ(byName.at("extra.dat").backupSize, 0u);
  EXPECT_EQ(planned.plan->backupBytes, 3000u + 4000u + 900u + 800u);
  // The databases: twelve names and the main database's properties.
  EXPECT_EQ(std::count_if(planned.plan->places.begin(), planned.plan->places.end(),
                          [](const PlannedPlace& p) {
                            return p.kind == PlaceKind::Database && p.action == PlaceAction::Write;
                          }),
            13);
}

// A switch and an uninstall read the backup once before their first change (the record of the
// operation under way): the plan, the check, the look for drift and the restore share that read.
// The package a switch installs is read twice: for its data entries, and whole by its check.
TEST(OperationReads, TheBackupIsReadOnceBeforeTheFirstChange) {
  PlannedGame game;
  ASSERT_TRUE(replaceStadium(*game.g.app, game.alpha, game.sink()).ok());
  const fs::Path backup = game.g.app->paths.BackupPath;
  const fs::Path package = game.borough->Filename;
  const fs::Path record = pendingRecordPath(*game.g.app);
  for (const bool install : {true, false}) {
    int backupOpens = 0;
    int packageOpens = 0;
    bool changing = false;
    fs::setFaultHook([&](fs::FileOp op, const fs::Path& path) {
      // The record, or the new file written beside it and renamed over it.
      changing = changing || (path.parent_path() == record.parent_path() &&
                              path.filename().string().rfind(record.filename().string(), 0) == 0);
      if (!changing && op == fs::FileOp::Open) {
        backupOpens += path == backup;
        packageOpens += path == package;
      }
      return false;
    });
    const bool done = install ? replaceStadium(*game.g.app, game.borough, game.sink()).ok()
                              : uninstallStadium(*game.g.app, game.sink()).ok();
    fs::setFaultHook({});
    const char* what = install ? "install" : "uninstall";
    EXPECT_TRUE(done) << what;
    EXPECT_TRUE(changing) << what;
    EXPECT_EQ(backupOpens, 1) << what;
    // (An uninstall reads that package, now the installed one, to look for drift.)
    if (install) {
      EXPECT_EQ(packageOpens, 2);
    }
  }
}

// A read of the backup that failed before the lock may have met a passing error: the
// installation reads it again rather than calling the backup damaged.
TEST(OperationReads, ABackupReadThatFailedBeforeTheLockIsReadAgain) {
  PlannedGame game;
  ASSERT_TRUE(replaceStadium(*game.g.app, game.alpha, game.sink()).ok());
  game.g.host.messages.clear();
  const fs::Path backup = game.g.app->paths.BackupPath;
  bool failed = false;
  fs::setFaultHook([&](fs::FileOp op, const fs::Path& path) {
    if (failed || op != fs::FileOp::Open || path != backup) return false;
    failed = true;
    return true;
  });
  const auto result = replaceStadium(*game.g.app, game.borough, game.sink());
  fs::setFaultHook({});
  EXPECT_TRUE(failed);
  EXPECT_TRUE(result.ok());
  for (const auto& message : game.g.host.messages)
    EXPECT_EQ(message.text.find("ERR_BACKUPDAMAGED"), std::string::npos) << message.text;
}

struct SpaceCase {
  const char* what;
  bool install;
  bool gameShort;  // else the backup's volume is short
};

class OperationSpace : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(OperationSpace, RefusedBeforeAnythingChangesWhenTheDiskIsShort) {
  const SpaceCase& c = GetParam();
  PlannedGame game;
  ASSERT_TRUE(replaceStadium(*game.g.app, game.alpha, game.sink()).ok());
  game.g.host.messages.clear();
  const auto before = game.everything();
  const std::filesystem::path gameDir = game.g.game;
  // Two volumes: the short one has 100 bytes free.
  game.g.app->system.freeSpace =
      [&](const std::filesystem::path& folder) -> std::optional<SpaceInfo> {
    const bool onGame = folder.string().rfind(gameDir.string(), 0) == 0;
    const bool isShort = onGame == c.gameShort;
    return SpaceInfo{onGame ? 1'000'000'000u : 2'000'000'000u, isShort ? 100u : 500'000'000u};
  };
  UseCaseStatus status;
  if (c.install)
    status = replaceStadium(*game.g.app, game.borough, game.sink()).status;
  else
    status = uninstallStadium(*game.g.app, game.sink()).status;
  game.g.app->system.freeSpace = {};

  // Even an uninstall, which writes no backup, needs room beside it for its record.
  EXPECT_EQ(status, UseCaseStatus::NoSpace) << c.what;
  EXPECT_EQ(game.everything(), before) << c.what;
  EXPECT_FALSE(fs::fileExists(pendingRecordPath(*game.g.app)));
  ASSERT_EQ(game.g.host.messages.size(), 1u);
  EXPECT_EQ(game.g.host.messages[0].text.rfind("ERR_NOSPACE", 0), 0u)
      << game.g.host.messages[0].text;
}

INSTANTIATE_TEST_SUITE_P(Cases, OperationSpace,
                         ::testing::Values(SpaceCase{"install, game short", true, true},
                                           SpaceCase{"install, backup short", true, false},
                                           SpaceCase{"uninstall, game short", false, true},
                                           SpaceCase{"uninstall, backup short", false, false}));

TEST(OperationLog, OneLogPerOperationWithEveryPlaceAsPlanned) {
  PlannedGame game;
  std::vector<std::string> echoed;
  OperationSink sink = game.sink();
  sink.logLine = [&](const std::string& line) { echoed.push_back(line); };
  // The base package's installation at the first start has its log already.
  const auto earlier = listLogs(*game.g.app);
  ASSERT_EQ(earlier.size(), 1u);
  EXPECT_NE(earlier[0].filename().string().find("install-base"), std::string::npos);
  ASSERT_TRUE(replaceStadium(*game.g.app, game.alpha, sink).ok());
  ASSERT_TRUE(replaceStadium(*game.g.app, game.borough, sink).ok());
  ASSERT_TRUE(uninstallStadium(*game.g.app, sink).ok());

  auto logs = listLogs(*game.g.app);
  logs.erase(logs.begin());
  ASSERT_EQ(logs.size(), 3u);
  std::string all;
  for (const auto& log : logs) {
    const auto bytes = fs::readFile(log);
    ASSERT_TRUE(bytes);
    const std::string text(bytes->begin(), bytes->end());
    all += text;
    EXPECT_NE(text.find("result: done"), std::string::npos) << text;
    EXPECT_NE(text.find("(as planned)"), std::string::npos) << text;
    EXPECT_EQ(text.find("(planned "), std::string::npos) << "a place differs from its plan:\n"
                                                         << text;
  }
  EXPECT_NE(logs[0].filename().string().find("install"), std::string::npos);
  EXPECT_NE(logs[2].filename().string().find("uninstall"), std::string::npos);
  // --verbose hears every line the files hold.
  std::string heard;
  for (const auto& line : echoed) heard += line + "\n";
  EXPECT_EQ(heard, all);
}

// A query that finds every disk nearly full: 100 bytes free.
FreeSpaceQuery shortDisk() {
  return [](const std::filesystem::path&) -> std::optional<SpaceInfo> {
    return SpaceInfo{1'000'000'000u, 100u};
  };
}

std::string readText(const std::filesystem::path& file) {
  const auto bytes = fs::readFile(file);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The way out of an operation cut off checks the space like the operation did: a short disk
// refuses before anything changes and keeps the record for another start. Either way it is logged.
TEST(RecoverySpace, RefusedOnAShortDiskAndLoggedEitherWay) {
  PlannedGame game;
  ASSERT_TRUE(replaceStadium(*game.g.app, game.alpha, game.sink()).ok());
  PendingOperation op = pendingInstallOf(*game.borough);
  op.phase = PendingPhase::Writing;
  ASSERT_TRUE(OperationRecord::start(*game.g.app, op));
  game.g.host.messages.clear();
  const auto before = game.everything();
  const size_t logsBefore = listLogs(*game.g.app).size();

  game.g.app->system.freeSpace = shortDisk();
  const auto refused = recoverOperation(*game.g.app, RecoverChoice::Finish);
  game.g.app->system.freeSpace = {};
  EXPECT_EQ(refused.status, UseCaseStatus::NoSpace);
  EXPECT_EQ(game.everything(), before);
  EXPECT_TRUE(fs::fileExists(pendingRecordPath(*game.g.app)));
  const auto texts = game.g.host.texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0].rfind("ERR_NOSPACE", 0), 0u) << texts[0];

  ASSERT_TRUE(recoverOperation(*game.g.app, RecoverChoice::Finish).ok());
  EXPECT_FALSE(fs::fileExists(pendingRecordPath(*game.g.app)));
  const auto logs = listLogs(*game.g.app);
  ASSERT_EQ(logs.size(), logsBefore + 2);
  for (size_t i = logsBefore; i < logs.size(); ++i)
    EXPECT_NE(logs[i].filename().string().find("recover-finish"), std::string::npos) << logs[i];
  EXPECT_NE(readText(logs[logsBefore]).find("result: refused: not enough free disk space"),
            std::string::npos)
      << readText(logs[logsBefore]);
  const std::string finished = readText(logs.back());
  EXPECT_NE(finished.find("result: done"), std::string::npos) << finished;
}

// The first start's installation of the base package checks the space first and is logged.
TEST(BaseInstallSpace, RefusedOnAShortDiskAndLoggedEitherWay) {
  GameFixture g;
  savePackageOrFail(g.appDir / "packages" / "base.sti",
                    *makePackage("Base", 0, 7, {{"", "data\\loose\\net.fsh", pattern(900, 3)}}));
  const auto before = g.snapshot();

  g.app->system.freeSpace = shortDisk();
  ScanLibrary(*g.app);
  const BaseStep refused = prepareBasePackage(*g.app, BaseInstall::WhenNothingCurrent);
  g.app->system.freeSpace = {};
  EXPECT_EQ(refused, BaseStep::NoSpace);
  EXPECT_EQ(g.snapshot(), before);
  EXPECT_FALSE(fs::fileExists(g.sandbox.backupFile));
  const auto texts = g.host.texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0].rfind("ERR_NOSPACE", 0), 0u) << texts[0];

  g.newApp();
  ScanLibrary(*g.app);
  ASSERT_EQ(prepareBasePackage(*g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  const auto logs = listLogs(*g.app);
  ASSERT_EQ(logs.size(), 2u);
  for (const auto& log : logs)
    EXPECT_NE(log.filename().string().find("install-base"), std::string::npos) << log;
  EXPECT_NE(readText(logs[0]).find("result: refused"), std::string::npos) << readText(logs[0]);
  EXPECT_NE(readText(logs[1]).find("result: done"), std::string::npos) << readText(logs[1]);
}

}  // namespace
}  // namespace tw::test
