// Faults that must stop an installation before it writes anything new into the game, on the
// sandbox game through the core: the package's data gone after the scan, and a backup folder
// that cannot be written. The game keeps what the restore put back; the backup and H1/H2 stay.
#include <gtest/gtest.h>

#include "archives/big_collection.h"
#include "core/library/library.h"
#include "core/operations/base_install.h"
#include "core/operations/install.h"
#include "core/operations/uninstall.h"
#include "core/program/game_session.h"
#include "core/program/phase_progress.h"
#include "core/program/settings.h"
#include "core/state/operation_record.h"
#include "core/use_cases/replace_stadium.h"
#include "platform/fault_seam.h"
#include "platform/file_io.h"
#include "platform/settings_store.h"
#include "sandbox/game_snapshot.h"
#include "support/backup_fault.h"
#include "support/diff_lines.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace tw::test {
namespace {

class FaultCase : public ::testing::TestWithParam<const EditionProfile*> {
 protected:
  void SetUp() override {
    game = buildSandboxGame(dir.path(), *GetParam());
    original = originalDatabaseState(game);
    newApp();
    ScanLibrary(*app);
    ASSERT_EQ(prepareBasePackage(*app, BaseInstall::WhenNothingCurrent),
              BaseStep::Ready);  // the base package
    ASSERT_EQ(InstallStadium(*app, *find("Arena Alpha")), InstallResult::Done);
    afterAlpha = databaseStateAfter(databaseStateAfter(original, *game.basePackage().record, true),
                                    *game.packageByName("Arena Alpha")->record, true);
    backupBefore = *fs::readFile(game.backupFile);
    newApp();
    ScanLibrary(*app);
    ASSERT_EQ(prepareBasePackage(*app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
    host.messages.clear();
  }
  void TearDown() override { fs::setFaultHook({}); }

  void newApp() {
    app = std::make_unique<App>(host, *GetParam(),
                                std::make_unique<IniSettingsStore>(game.settingsFile));
    app->paths.AppPath = game.appDir;
    app->paths.BackupPath = game.backupFile;
    app->paths.GamePath = game.gameDir;
    app->language.AppTitle = "Turfwright";
    openGameFiles(*app);
  }
  StadiumEntryRef find(const std::string& name) {
    for (const auto& s : app->library.Stadiums)
      if (s->Name == name) return s;
    return nullptr;
  }
  // The game holds its own files again, the databases still name Arena Alpha, the backup and the
  // current stadium are Arena Alpha's, the archives are closed; and an uninstall still works.
  void expectStoppedAfterRestore() {
    auto diff = diffSnapshots(expectedGame(game, nullptr, afterAlpha), snapshotGame(game.gameDir));
    EXPECT_TRUE(diff.empty()) << joinLines(diff);
    EXPECT_EQ(*fs::readFile(game.backupFile), backupBefore);
    EXPECT_EQ(loadCurrentStadiumIds(*app).h1, 1201);
    EXPECT_EQ(app->game.TheBigs->count(), 0u);
    fs::setFaultHook({});
    newApp();
    ScanLibrary(*app);
    ASSERT_EQ(prepareBasePackage(*app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
    EXPECT_EQ(Uninstall(*app), UninstallResult::Done);
    diff = diffSnapshots(expectedGame(game, nullptr, original), snapshotGame(game.gameDir));
    EXPECT_TRUE(diff.empty()) << joinLines(diff);
  }

  TempDir dir;
  SandboxGame game;
  DatabaseState original, afterAlpha;
  Bytes backupBefore;
  RecordingHost host;
  std::unique_ptr<App> app;
};

TEST_P(FaultCase, PackageDataGoneAfterTheScan) {
  StadiumEntryRef borough = find("Borough Park");
  ASSERT_TRUE(borough);
  std::filesystem::remove(borough->Filename);
  // The whole package is checked before anything is put back: the game keeps Arena Alpha.
  const GameSnapshot before = snapshotGame(game.gameDir);
  EXPECT_EQ(InstallStadium(*app, *borough), InstallResult::DataUnreadable);
  EXPECT_EQ(host.texts(), (std::vector<std::string>{
                              "ERR_READFILE: " + borough->Filename.string(),
                              "ERR_CAUSE: CAUSE_NOTFOUND: 2, " + borough->Filename.string()}));
  EXPECT_TRUE(diffSnapshots(before, snapshotGame(game.gameDir)).empty());
  EXPECT_EQ(*fs::readFile(game.backupFile), backupBefore);
  EXPECT_EQ(loadCurrentStadiumIds(*app).h1, 1201);
}

TEST_P(FaultCase, BackupFolderNotWritable) {
  StadiumEntryRef borough = find("Borough Park");
  ASSERT_TRUE(borough);
  const auto backup = game.backupFile;
  // Reading the old backup works; the new one can neither be created beside it nor renamed over it.
  fs::setFaultHook(
      [=](fs::FileOp op, const fs::Path& p) { return backupWriteFails(op, p, backup); });
  EXPECT_EQ(InstallStadium(*app, *borough), InstallResult::BackupUnsaved);
  fs::setFaultHook({});
  const auto texts = host.texts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[texts.size() - 2], "ERR_WRITEFILE: " + backup.string());
  EXPECT_EQ(texts.back().rfind("ERR_CAUSE: CAUSE_IO: 5, " + backup.string() + ".tw-", 0), 0u)
      << texts.back();
  expectStoppedAfterRestore();
}

// The n-th open of a package (the one installed, the one to install) or of the backup refused,
// for every n the replacement reaches (the check for changed places included): it
// ends as it reports (installed, or refused with a message), never by an exception escaping it,
// which would end the program without a word and leave the operation to the next start.
TEST_P(FaultCase, ARefusedOpenOfAPackageOrTheBackupAnywhereIsAReportedResult) {
  for (int n = 1;; ++n) {
    SCOPED_TRACE("open " + std::to_string(n));
    TempDir run;
    game = buildSandboxGame(run.path(), *GetParam());
    newApp();
    ScanLibrary(*app);
    ASSERT_EQ(prepareBasePackage(*app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
    ASSERT_EQ(InstallStadium(*app, *find("Arena Alpha")), InstallResult::Done);
    newApp();
    ScanLibrary(*app);
    ASSERT_EQ(prepareBasePackage(*app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
    StadiumEntryRef borough = find("Borough Park");
    ASSERT_TRUE(borough);
    const fs::Path library = game.packagesDir;
    const fs::Path backup = game.backupFile;
    int opens = 0;
    fs::setFaultHook([&](fs::FileOp op, const fs::Path& p) {
      return op == fs::FileOp::Open && (p.parent_path() == library || p == backup) && ++opens == n;
    });
    host.messages.clear();
    OperationSink sink;
    sink.gameRunning = [] { return false; };
    std::optional<bool> done;
    std::string escaped;
    try {
      done = replaceStadium(*app, borough, sink).ok();
    } catch (const std::exception& e) {
      escaped = e.what();
    }
    fs::setFaultHook({});
    EXPECT_EQ(escaped, "");
    if (done && !*done) {
      EXPECT_FALSE(host.texts().empty());
    }
    app.reset();
    if (opens < n) break;  // the installation opened them fewer times: every one was refused once
  }
}

// A file operation on an archive that fails while the backup is taken (its open, or a read of an
// entry) is the disk failing, not a place that is not there: the installation ends incomplete and
// keeps its record, so the next start finishes the work.
TEST_P(FaultCase, AnArchiveFailingWhileTheBackupIsTakenLeavesTheInstallationIncomplete) {
  for (const fs::FileOp failing : {fs::FileOp::Open, fs::FileOp::Read}) {
    SCOPED_TRACE(int(failing));
    TempDir run;
    game = buildSandboxGame(run.path(), *GetParam());
    newApp();
    ScanLibrary(*app);
    ASSERT_EQ(prepareBasePackage(*app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
    StadiumEntryRef borough = find("Borough Park");
    ASSERT_TRUE(borough);
    bool backingUp = false;
    int failed = 0;
    fs::setFaultHook([&](fs::FileOp op, const fs::Path& p) {
      if (!backingUp || op != failing || p.extension() != ".big" || failed > 0) return false;
      ++failed;
      return true;
    });
    const InstallResult result = InstallStadium(*app, *borough, {}, [&](const PhaseProgress& at) {
      backingUp = at.phase == kPhaseBackingUp;
    });
    fs::setFaultHook({});
    ASSERT_EQ(failed, 1);
    EXPECT_NE(result, InstallResult::Done);
    EXPECT_TRUE(fs::fileExists(pendingRecordPath(*app)));
    app.reset();
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, FaultCase, ::testing::Values(&kFifaEdition, &kTcmEdition),
                         [](const auto& param) { return std::string(param.param->Name); });

}  // namespace
}  // namespace tw::test
