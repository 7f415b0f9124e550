// The record of the operation under way: its text, when it stays and when it goes, and start-up
// of the window programs finding one.
#include "core/state/operation_record.h"

#include <gtest/gtest.h>

#include <string>

#include "core/library/library.h"
#include "core/operations/base_install.h"
#include "core/operations/install.h"
#include "core/operations/recovery.h"
#include "core/program/game_session.h"
#include "core/startup/main_steps.h"
#include "core/startup/startup.h"
#include "platform/fault_seam.h"
#include "platform/file_io.h"
#include "platform/instance_lock.h"
#include "platform/settings_store.h"
#include "sandbox/game_snapshot.h"
#include "sandbox/sandbox_game.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace tw::test {
namespace {

Bytes bytesOf(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

TEST(PendingRecord, TextRoundTripsAndDamageIsRefused) {
  PendingOperation op;
  op.kind = PendingKind::Uninstall;
  op.UniqueD1 = -5;
  op.UniqueD2 = 2147483647;
  op.Name = "Estádio 100%\nnew line\tand =";
  op.package = "/lib/packages/a b=c.sti";
  const std::string text = formatPendingRecord(op);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8);  // with the phase line
  EXPECT_EQ(parsePendingRecord(bytesOf(text)), op);
  // An installation names the stadium that was current before it; a damaged name is refused.
  PendingOperation install = op;
  install.kind = PendingKind::Install;
  install.previousD1 = 100;
  install.previousD2 = -1;
  const std::string installText = formatPendingRecord(install);
  EXPECT_EQ(parsePendingRecord(bytesOf(installText)), install);
  std::string badPrevious = installText;
  badPrevious.replace(badPrevious.find("previous=100:-1"), 15, "previous=100-1");
  EXPECT_FALSE(parsePendingRecord(bytesOf(badPrevious)));

  for (size_t cut : {size_t(0), size_t(10), text.size() - 1})
    EXPECT_FALSE(parsePendingRecord(bytesOf(text.substr(0, cut)))) << cut;
  std::string wrongKind = text;
  wrongKind.replace(wrongKind.find("uninstall"), 9, "reinstall");
  EXPECT_FALSE(parsePendingRecord(bytesOf(wrongKind)));
  std::string badEscape = text;
  badEscape.replace(badEscape.find("%25"), 3, "%G5");
  EXPECT_FALSE(parsePendingRecord(bytesOf(badEscape)));
}

struct Sandbox {
  TempDir dir;
  SandboxGame game;
  RecordingHost host;
  Sandbox() {
    SandboxOptions options;
    options.localeSource = tw::test::localeSourceDir();
    game = buildSandboxGame(dir.path(), kFifaEdition, options);
  }
  // The game holds the stadium, installed over the base package (every entry, file, the FAT
  // index, the databases).
  void expectInstalled(std::string_view name) {
    const SandboxPackage* package = game.packageByName(name);
    ASSERT_TRUE(package);
    const DatabaseState db = databaseStateAfter(
        databaseStateAfter(originalDatabaseState(game), *game.basePackage().record, true),
        *package->record, true);
    auto diff =
        diffSnapshots(expectedGame(game, package->record.get(), db), snapshotGame(game.gameDir));
    EXPECT_TRUE(diff.empty()) << (diff.empty() ? "" : diff.front());
  }
  std::unique_ptr<App> start() {
    auto app = std::make_unique<App>(host, kFifaEdition,
                                     std::make_unique<IniSettingsStore>(game.settingsFile));
    StartupOptions options;
    options.appDir = game.appDir;
    options.gameDir = game.gameDir;
    EXPECT_EQ(runStartup(*app, options, gameFileHooks()), StartupResult::Ready);
    return app;
  }
};

TEST(OperationRecord, StaysUnlessTheOperationEndedWholeWithoutAFileError) {
  Sandbox s;
  auto app = s.start();
  PendingOperation op;
  op.Name = "Arena";
  const auto path = pendingRecordPath(*app);
  EXPECT_EQ(path.filename(), "backup_fifa.stb.pending");

  auto record = OperationRecord::start(*app, op);
  ASSERT_TRUE(record);
  EXPECT_EQ(parsePendingRecord(*fs::readFile(path)), op);
  EXPECT_FALSE(record->finish(false));
  EXPECT_TRUE(fs::fileExists(path));

  // A file error on the way keeps it: the step that met it hands it on as the work not whole.
  record = OperationRecord::start(*app, op);
  {
    fs::FaultSeam seam(fs::FaultKind::FailOnce, 1);
    const auto read = fs::readFile(s.game.fatPath);
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().diskFailed());
    EXPECT_FALSE(record->finish(read.ok()));
  }
  EXPECT_TRUE(fs::fileExists(path));
  // A file that is simply not there is no error.
  record = OperationRecord::start(*app, op);
  EXPECT_FALSE(fs::readFile(s.game.gameDir / "no such file"));
  EXPECT_TRUE(record->finish(true));
  EXPECT_FALSE(fs::fileExists(path));
}

TEST(OperationRecord, FoundOnlyWhenNoProgramIsWorkingUnderIt) {
  Sandbox s;
  auto app = s.start();
  EXPECT_FALSE(checkInterruptedOperation(*app));
  ASSERT_TRUE(fs::writeFileAtomic(pendingRecordPath(*app), bytesOf("garbage")));
  {
    auto held = acquireOperationLock(app->paths.AppPath);
    ASSERT_TRUE(held);
    EXPECT_FALSE(checkInterruptedOperation(*app));
  }
  // A record that cannot be read leaves one safe way out: restoring.
  auto op = checkInterruptedOperation(*app);
  ASSERT_TRUE(op);
  EXPECT_EQ(op->kind, PendingKind::Restore);
}

TEST(OperationRecord, ARecordWhoseReadingFailsIsLeftAsItIs) {
  Sandbox s;
  auto app = s.start();
  PendingOperation written;
  written.kind = PendingKind::Install;
  written.phase = PendingPhase::Writing;
  written.UniqueD1 = 7;
  written.UniqueD2 = 8;
  written.Name = "Arena";
  const std::string text = formatPendingRecord(written);
  ASSERT_TRUE(fs::writeFileAtomic(pendingRecordPath(*app), bytesOf(text)));
  {
    // The first file operation (opening the record) fails once, as a passing disk error would.
    fs::FaultSeam seam(fs::FaultKind::FailOnce, 1);
    auto op = checkInterruptedOperation(*app);
    ASSERT_TRUE(op);
    EXPECT_TRUE(op->unread);
    // Neither answer may act on a record whose content is not known.
    EXPECT_EQ(finishInterrupted(*app, *op, RecoverChoice::Restore), RecoverResult::Failed);
    EXPECT_EQ(finishInterrupted(*app, *op, RecoverChoice::Finish), RecoverResult::Failed);
  }
  auto again = checkInterruptedOperation(*app);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, written);
}

TEST(OperationRecord, InstallationThatCannotWriteItChangesNothing) {
  Sandbox s;
  auto app = s.start();
  ScanLibrary(*app);
  ASSERT_EQ(prepareBasePackage(*app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  const GameSnapshot before = snapshotGame(s.game.gameDir);
  StadiumEntryRef alpha;
  for (const auto& e : app->library.Stadiums)
    if (e->Name == "Arena Alpha") alpha = e;
  ASSERT_TRUE(alpha);
  // The record's new file cannot be created.
  const std::string recordName = pendingRecordPath(*app).filename().string();
  fs::setFaultHook([&](fs::FileOp op, const fs::Path& p) {
    return op == fs::FileOp::Open && p.filename().string().rfind(recordName, 0) == 0;
  });
  EXPECT_EQ(InstallStadium(*app, *alpha), InstallResult::RecordUnsaved);
  fs::setFaultHook({});
  EXPECT_TRUE(diffSnapshots(before, snapshotGame(s.game.gameDir)).empty());
  EXPECT_FALSE(fs::fileExists(pendingRecordPath(*app)));
}

// A FAT index that could not be read at start-up is read again; while it cannot be read the
// installation changes nothing (entries written without their sizes in the index would be read
// with the old sizes).
TEST(OperationRecord, InstallationNeedsTheIndex) {
  Sandbox s;
  {
    auto app = s.start();
    ScanLibrary(*app);
    ASSERT_EQ(prepareBasePackage(*app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  }
  const GameSnapshot before = snapshotGame(s.game.gameDir);
  const auto fat = s.game.fatPath;
  fs::setFaultHook(
      [&](fs::FileOp op, const fs::Path& p) { return op == fs::FileOp::Open && p == fat; });
  auto app = s.start();
  ScanLibrary(*app);
  ASSERT_EQ(prepareBasePackage(*app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  StadiumEntryRef alpha;
  for (const auto& e : app->library.Stadiums)
    if (e->Name == "Arena Alpha") alpha = e;
  ASSERT_TRUE(alpha);
  EXPECT_EQ(InstallStadium(*app, *alpha), InstallResult::IndexUnreadable);
  fs::setFaultHook({});
  EXPECT_TRUE(diffSnapshots(before, snapshotGame(s.game.gameDir)).empty());
  EXPECT_FALSE(fs::fileExists(pendingRecordPath(*app)));
  EXPECT_EQ(InstallStadium(*app, *alpha), InstallResult::Done);
  s.expectInstalled("Arena Alpha");
}

// The window programs' start-up: a cut-off installation is found before the library scan, the
// user is asked, and Yes finishes it.
TEST(OperationRecord, WindowStartupAsksAndFinishes) {
  Sandbox s;
  {
    auto app = s.start();
    ScanLibrary(*app);
    ASSERT_EQ(prepareBasePackage(*app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
    StadiumEntryRef alpha;
    for (const auto& e : app->library.Stadiums)
      if (e->Name == "Arena Alpha") alpha = e;
    ASSERT_TRUE(alpha);
    std::optional<fs::FaultSeam> seam;
    seam.emplace(fs::FaultKind::Stop, 120);  // past the check before the first change
    EXPECT_THROW((void)InstallStadium(*app, *alpha), fs::ProgramStopped);
    app.reset();
  }
  s.host.messages.clear();
  s.host.answers = {Answer::Yes, Answer::Ok};
  auto app = s.start();
  std::optional<FileLock> instance;
  EXPECT_EQ(runMainSteps(*app, "", instance), MainOutcome::ShowMainWindow);
  ASSERT_GE(s.host.messages.size(), 2u);
  EXPECT_EQ(s.host.messages[0].buttons, Buttons::YesNo);
  EXPECT_NE(s.host.messages[0].text.find("Arena Alpha"), std::string::npos);
  EXPECT_FALSE(fs::fileExists(pendingRecordPath(*app)));
  ASSERT_TRUE(app->library.CurrentStadium);
  EXPECT_EQ(app->library.CurrentStadium->Name, "Arena Alpha");
  s.expectInstalled("Arena Alpha");
}

}  // namespace
}  // namespace tw::test
