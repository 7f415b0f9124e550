// The use cases both front ends call: what each refuses before touching the game, what it leaves
// in the program state, and what the front end hears through the sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "core/library/library.h"
#include "core/operations/base_install.h"
#include "core/program/settings.h"
#include "core/state/operation_record.h"
#include "core/use_cases/add_package.h"
#include "core/use_cases/recover_operation.h"
#include "core/use_cases/replace_stadium.h"
#include "core/use_cases/uninstall_stadium.h"
#include "platform/fault_seam.h"
#include "support/game_fixture.h"
#include "support/package_records.h"

namespace tw::test {
namespace {

// A game with the base package installed and one more stadium in the library.
struct Library {
  GameFixture g;
  StadiumEntryRef other;

  Library() {
    savePackageOrFail(g.appDir / "packages" / "base.sti", *makePackage("Base", 0, 7, {}));
    savePackageOrFail(
        g.appDir / "packages" / "other.sti",
        *makePackage("Other", 5, 5,
                     {{"", "data\\loose\\net.fsh", pattern(64, 1)},
                      {"data\\sceneassets\\stadium.big", "stad_1.rx2", pattern(90, 2)}}));
    ScanLibrary(*g.app);
    EXPECT_EQ(prepareBasePackage(*g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
    for (const auto& e : g.app->library.Stadiums)
      if (e->Name == "Other") other = e;
    EXPECT_TRUE(other);
    g.host.messages.clear();
  }

  // The place "Other" writes holds the game's own content again, and nothing is current.
  void expectOwnContent() const {
    // Compares the loose file only; the archive entry that Other also writes is not looked at
    // here.
    EXPECT_EQ(*fs::readFile(g.path("data/loose/net.fsh")),
              g.content().loose.at("data/loose/net.fsh"));
    EXPECT_FALSE(g.app->library.CurrentStadium);
  }
};

// What the sink heard, in order: "started:<caption>", "progress:<n>", "finished".
struct SinkLog {
  std::vector<std::string> events;
  bool running = false;

  // The callbacks hold a pointer to this log, so it must outlive the sink and stay where it is.
  // The running flag is read at each call, so a test may still change it after making the sink. No
  // phaseProgress callback is set here; a test that wants one adds it.
  OperationSink sink() {
    OperationSink s;
    s.started = [this](const std::string& caption) { events.push_back("started:" + caption); };
    s.progress = [this](int p) { events.push_back("progress:" + std::to_string(p)); };
    s.finished = [this] { events.push_back("finished"); };
    s.gameRunning = [this] { return running; };
    return s;
  }
};

// One state of the program in which replacing must be refused, with the status and message
// expected. The dbEdit flag matters together with gameRunning: a running game stops the work only
// while database editing is on, as the test of a successful replacement shows with editing off.
struct RefusalCase {
  const char* what;
  bool gameMissing;
  bool gameRunning;
  bool dbEdit;
  UseCaseStatus status;
  const char* message;  // the one message shown, or "" for none
};

class ReplaceStadiumRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ReplaceStadiumRefusal, RefusesBeforeTouchingTheGame) {
  const RefusalCase& c = GetParam();
  Library lib;
  // Both are taken before the case is applied, so the checks below compare against the state the
  // library was set up in.
  const auto base = lib.g.app->library.CurrentStadium;
  const auto before = lib.g.snapshot();
  // Applied only after Library is built, because its scan needs a game to be there.
  if (c.gameMissing) lib.g.app->paths.GamePath.clear();
  lib.g.app->preferences.DBEditEnabled = c.dbEdit;
  SinkLog log;
  log.running = c.gameRunning;
  const auto result = replaceStadium(*lib.g.app, lib.other, log.sink());
  EXPECT_EQ(result.status, c.status) << c.what;
  EXPECT_FALSE(result.ok()) << c.what;
  // Even the started event must not come: a front end would open its progress window for work that
  // never begins.
  EXPECT_TRUE(log.events.empty()) << c.what << ": the front end was told the work started";
  EXPECT_EQ(lib.g.app->library.CurrentStadium, base) << c.what;
  EXPECT_TRUE(lib.g.snapshot() == before) << c.what << ": the game changed";
  ASSERT_EQ(lib.g.host.messages.size(), 1u) << c.what;
  // A starts-with test: rfind from position 0 can match only at the beginning. The recorded text
  // may carry arguments after the key, so "ERR_NOTINSTALLED: GAME_FIFA" matches
  // "ERR_NOTINSTALLED".
  EXPECT_EQ(lib.g.host.messages[0].text.rfind(c.message, 0), 0u) << c.what;
}

// The second case meets both conditions and expects NoGame, which fixes the order: the missing
// game is reported before the running one, and with a single message.
INSTANTIATE_TEST_SUITE_P(Cases, ReplaceStadiumRefusal,
                         ::testing::Values(RefusalCase{"no game", true, false, true,
                                                       UseCaseStatus::NoGame, "ERR_NOTINSTALLED"},
                                           RefusalCase{"no game, and it runs", true, true, true,
                                                       UseCaseStatus::NoGame, "ERR_NOTINSTALLED"},
                                           RefusalCase{"the game runs", false, true, true,
                                                       UseCaseStatus::GameRunning,
                                                       "MAIN_GAMERUNNING"}));

// On a game where nothing is current yet, the front ends start as every command that changes
// the game starts (the library scan), then refuse because the game runs: nothing may have
// changed, neither the game, nor the backup, nor the settings.
TEST(ReplaceStadium, FreshGameWhileTheGameRunsChangesNothing) {
  GameFixture g;
  savePackageOrFail(g.appDir / "packages" / "base.sti",
                    *makePackage("Base", 0, 7, {{"", "data\\loose\\net.fsh", pattern(32, 3)}}));
  savePackageOrFail(g.appDir / "packages" / "other.sti",
                    *makePackage("Other", 5, 5, {{"", "data\\loose\\net.fsh", pattern(64, 1)}}));
  const auto before = g.snapshot();
  ScanLibrary(*g.app);
  StadiumEntryRef other = g.app->library.find(5, 5);
  ASSERT_TRUE(other);
  SinkLog log;
  log.running = true;
  const auto result = replaceStadium(*g.app, other, log.sink());
  EXPECT_EQ(result.status, UseCaseStatus::GameRunning);
  EXPECT_TRUE(g.snapshot() == before) << "the game changed";
  EXPECT_FALSE(std::filesystem::exists(g.app->paths.BackupPath));
  EXPECT_FALSE(std::filesystem::exists(g.sandbox.settingsFile));
  EXPECT_EQ(g.host.texts(), (std::vector<std::string>{"MAIN_GAMERUNNING: GAME_FIFA"}));
}

// When the installed stadium's package cannot be read (cut short, or the reads of it failing
// while the library is scanned), that stadium is still installed: a command that changes the game
// says so and changes nothing, where it once took nothing for current and put the base package
// over the installed stadium.
TEST(UnreadableCurrentPackage, ChangesNothing) {
  for (const bool truncated : {true, false}) {
    Library lib;
    ASSERT_TRUE(replaceStadium(*lib.g.app, lib.other).ok());
    const auto otherFile = lib.other->Filename;
    if (truncated) {
      Bytes bytes = *fs::readFile(otherFile);
      bytes.resize(bytes.size() - 10);
      ASSERT_TRUE(fs::writeFileAtomic(otherFile, bytes));
    }
    lib.g.newApp();
    lib.g.host.messages.clear();
    if (!truncated) {
      fs::setFaultHook([otherFile](fs::FileOp op, const fs::Path& path) {
        return (op == fs::FileOp::Read || op == fs::FileOp::Open) &&
               path.filename() == otherFile.filename();
      });
    }
    ScanLibrary(*lib.g.app);
    fs::setFaultHook(nullptr);
    ASSERT_FALSE(lib.g.app->library.find(5, 5)) << truncated;
    const auto before = lib.g.snapshot();
    const auto backup = fs::readFile(lib.g.app->paths.BackupPath);
    StadiumEntryRef base = lib.g.app->library.basePackage();
    ASSERT_TRUE(base);
    EXPECT_EQ(replaceStadium(*lib.g.app, base).status, UseCaseStatus::Unprepared) << truncated;
    EXPECT_EQ(uninstallStadium(*lib.g.app).status, UseCaseStatus::Unprepared) << truncated;
    EXPECT_TRUE(lib.g.snapshot() == before) << truncated << ": the game changed";
    EXPECT_EQ(fs::readFile(lib.g.app->paths.BackupPath), backup) << truncated;
    EXPECT_EQ(loadCurrentStadiumIds(*lib.g.app).h1, 5) << truncated;
    const auto texts = lib.g.host.texts();
    ASSERT_EQ(texts.size(), 2u) << truncated;
    for (const auto& text : texts)
      EXPECT_EQ(text.rfind("ERR_CURRENTUNREADABLE: " + otherFile.string(), 0), 0u) << text;
  }
}

TEST(ReplaceStadium, InstallsMakesCurrentAndReportsThroughTheSink) {
  Library lib;
  SinkLog log;
  // Without database editing the game's databases are not touched: it may run meanwhile.
  lib.g.app->preferences.DBEditEnabled = false;
  log.running = true;
  const auto result = replaceStadium(*lib.g.app, lib.other, log.sink());
  ASSERT_TRUE(result.ok()) << ::testing::PrintToString(lib.g.host.texts());
  EXPECT_EQ(result.detail, InstallResult::Done);
  EXPECT_FALSE(result.error);
  // The same entry, not just an equal one: the use case makes the reference it was given current.
  EXPECT_EQ(lib.g.app->library.CurrentStadium, lib.other);
  EXPECT_EQ(loadCurrentStadiumIds(*lib.g.app).h1, 5);
  EXPECT_EQ(*fs::readFile(lib.g.path("data/loose/net.fsh")), pattern(64, 1));
  // Makes the index below valid. With the fewest events allowed, started, progress:100 and
  // finished, size() - 2 is 1, the progress report.
  ASSERT_GE(log.events.size(), 3u);
  EXPECT_EQ(log.events.front(), "started:PROGRESS_REPLACING");
  EXPECT_EQ(log.events[log.events.size() - 2], "progress:100");
  EXPECT_EQ(log.events.back(), "finished");
}

TEST(ReplaceStadium, AStoppedInstallationKeepsTheCurrentStadiumAndCarriesTheError) {
  Library lib;
  const auto base = lib.g.app->library.CurrentStadium;
  // The package went away after the scan: it cannot be read whole.
  std::filesystem::remove(lib.other->Filename);
  SinkLog log;
  const auto result = replaceStadium(*lib.g.app, lib.other, log.sink());
  EXPECT_EQ(result.status, UseCaseStatus::Failed);
  EXPECT_EQ(result.detail, InstallResult::DataUnreadable);
  // The error has to be present before its path and cause are read through it.
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->path, lib.other->Filename);
  EXPECT_EQ(result.error->cause(), ErrorCause::NotFound);
  EXPECT_EQ(lib.g.app->library.CurrentStadium, base);
  // Id 0 is the base package: the stored choice agrees with CurrentStadium after the failure.
  EXPECT_EQ(loadCurrentStadiumIds(*lib.g.app).h1, 0);
  // A front end that opened its progress window is told to close it.
  ASSERT_FALSE(log.events.empty());
  EXPECT_EQ(log.events.back(), "finished");
}

TEST(AddPackage, RescanListsTheNewPackageOnlyWhenAsked) {
  // Each round needs its own Library, since a package with ids 9 and 9 added in the first would
  // count as a duplicate in the second.
  for (LibraryRescan rescan : {LibraryRescan::AfterAdd, LibraryRescan::Never}) {
    Library lib;
    // Lies outside the packages folder, so the stadium can reach the list only by being added.
    const std::filesystem::path source = lib.g.dir.path() / "new.sti";
    savePackageOrFail(source, *makePackage("Newcomer", 9, 9, {}));
    const size_t before = lib.g.app->library.Stadiums.size();
    AddPackageOptions options;
    options.rescan = rescan;
    const auto result = addPackage(*lib.g.app, source, options);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.detail.added.result, AddResult::Added);
    // The file reaches its target in both rounds; the rescan option decides only whether the
    // library in memory learns of it.
    EXPECT_TRUE(std::filesystem::exists(result.detail.added.target));
    const bool listed = lib.g.app->library.find(9, 9) != nullptr;
    EXPECT_EQ(listed, rescan == LibraryRescan::AfterAdd);
    // The setup lists two stadiums, so this expects three after a rescan and still two without
    // one.
    EXPECT_EQ(lib.g.app->library.Stadiums.size(), before + (listed ? 1 : 0));
  }
}

TEST(AddPackage, ARefusalIsAFailureThatLeavesTheLibrary) {
  Library lib;
  const std::filesystem::path source = lib.g.dir.path() / "again.sti";
  // Name and file name both differ from Other's, so only the ids 5 and 5 can make it a duplicate.
  savePackageOrFail(source, *makePackage("Other again", 5, 5, {}));  // the identity of "Other"
  const auto result = addPackage(*lib.g.app, source);
  EXPECT_EQ(result.status, UseCaseStatus::Failed);
  EXPECT_EQ(result.detail.added.result, AddResult::Duplicate);
  EXPECT_EQ(lib.g.host.texts(), (std::vector<std::string>{"ERR_ALREADYINSTALLED"}));
  EXPECT_EQ(lib.g.app->library.Stadiums.size(), 2u);
}

TEST(UninstallStadium, NothingIsCurrentAfterwards) {
  Library lib;
  // Puts Other's bytes into the game first; without this the final comparison would hold even if
  // the uninstall restored nothing.
  ASSERT_TRUE(replaceStadium(*lib.g.app, lib.other).ok());
  const auto result = uninstallStadium(*lib.g.app);
  ASSERT_TRUE(result.ok()) << ::testing::PrintToString(lib.g.host.texts());
  EXPECT_EQ(result.detail, UninstallResult::Done);
  lib.expectOwnContent();
}

TEST(UninstallStadium, NoGameIsRefused) {
  Library lib;
  lib.g.app->paths.GamePath.clear();
  const auto result = uninstallStadium(*lib.g.app);
  EXPECT_EQ(result.status, UseCaseStatus::NoGame);
  // A refusal leaves the current stadium set, unlike a finished uninstall, which clears it.
  EXPECT_TRUE(lib.g.app->library.CurrentStadium);
  EXPECT_EQ(lib.g.host.texts().size(), 1u);
}

TEST(RecoverOperation, NothingToRecoverIsDone) {
  Library lib;
  const auto result = recoverOperation(*lib.g.app, RecoverChoice::Restore);
  EXPECT_TRUE(result.ok());
  // An empty detail tells "there was nothing to do" apart from a recovery that ran and ended in
  // Done; the status is ok for both.
  EXPECT_FALSE(result.detail);
  EXPECT_TRUE(lib.g.host.messages.empty());
}

TEST(RecoverOperation, ARecordLeftBehindIsRestoredWithTheChoiceGiven) {
  Library lib;
  ASSERT_TRUE(replaceStadium(*lib.g.app, lib.other).ok());
  // An uninstall cut off right after it wrote its record.
  ASSERT_TRUE(
      OperationRecord::start(*lib.g.app, pendingUninstallOf(*lib.g.app, PendingKind::Uninstall)));
  // The replacement above may have left messages, and the check below expects exactly one.
  lib.g.host.messages.clear();
  const auto result = recoverOperation(*lib.g.app, RecoverChoice::Restore);
  ASSERT_TRUE(result.ok()) << ::testing::PrintToString(lib.g.host.texts());
  ASSERT_TRUE(result.detail);
  EXPECT_EQ(*result.detail, RecoverResult::Done);
  EXPECT_EQ(lib.g.host.texts(), (std::vector<std::string>{"RECOVER_DONE"}));
  // The record must go once the recovery is done, or the next start would find an interrupted
  // operation again.
  EXPECT_FALSE(std::filesystem::exists(pendingRecordPath(*lib.g.app)));
  lib.expectOwnContent();
}

// Every weighted report the sink heard, checked as a front end draws them: the total fixed, never
// going back, never past the total, ending at it.
void expectHonestPhases(const std::vector<PhaseProgress>& seen, const std::string& what) {
  ASSERT_FALSE(seen.empty()) << what;
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].totalBytes, seen[0].totalBytes) << what << " at " << i;
    EXPECT_LE(seen[i].doneBytes, seen[i].totalBytes) << what << " at " << i;
    if (i > 0) {
      EXPECT_GE(seen[i].doneBytes, seen[i - 1].doneBytes) << what << " at " << i;
    }
  }
  EXPECT_EQ(seen.back().doneBytes, seen.back().totalBytes) << what;
  // A restoring phase is required in every case, also when an installation is finished instead of
  // undone.
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const PhaseProgress& p) {
    return p.phase == kPhaseRestoring;
  })) << what;
}

// How the operation begins and how it is left: cutOff names the kind of record planted before the
// recovery, and choice is used only when there is one.
struct PhaseCase {
  const char* what;
  std::optional<PendingKind> cutOff;  // nullopt: a plain uninstall
  RecoverChoice choice;
  const char* caption;
};

class PhasesReported : public ::testing::TestWithParam<PhaseCase> {};

// The uninstall and every way out of an operation cut off report the same weighted phases the
// installation does, between started and finished.
TEST_P(PhasesReported, ByTheUninstallAndTheRecovery) {
  const PhaseCase& c = GetParam();
  Library lib;
  // Installs Other for real, so the uninstall and each recovery have a stadium to take out and a
  // backup to restore from.
  ASSERT_TRUE(replaceStadium(*lib.g.app, lib.other).ok());
  if (c.cutOff) {
    PendingOperation op = *c.cutOff == PendingKind::Install
                              ? pendingInstallOf(*lib.other)
                              : pendingUninstallOf(*lib.g.app, PendingKind::Uninstall);
    // Sets the record to a phase in which game files were already being changed, as if the program
    // had ended there. The files themselves still hold the finished installation.
    op.phase = *c.cutOff == PendingKind::Install ? PendingPhase::Writing : PendingPhase::Restoring;
    ASSERT_TRUE(OperationRecord::start(*lib.g.app, op));
  }
  // Created after the replacement, so the events of that first operation are not in it.
  SinkLog log;
  OperationSink sink = log.sink();
  std::vector<PhaseProgress> seen;
  sink.phaseProgress = [&](const PhaseProgress& p) {
    // Exactly one event means started has been heard and finished has not. The count works only
    // because the plain progress callback is removed below; its reports would also be added to the
    // events.
    EXPECT_EQ(log.events.size(), 1u) << "reported outside started/finished";
    seen.push_back(p);
  };
  // Also shows that a front end may leave this callback unset and listen to the weighted phases
  // alone.
  sink.progress = nullptr;
  const bool ok = c.cutOff ? recoverOperation(*lib.g.app, c.choice, sink).ok()
                           : uninstallStadium(*lib.g.app, sink).ok();
  ASSERT_TRUE(ok) << c.what << ::testing::PrintToString(lib.g.host.texts());
  // The whole list is compared, so a second started or finished would fail the test.
  EXPECT_EQ(log.events, (std::vector<std::string>{std::string("started:") + c.caption, "finished"}))
      << c.what;
  expectHonestPhases(seen, c.what);
}

// The recovery announces itself with its own caption whatever it finishes or undoes; only the
// plain uninstall uses PROGRESS_UNINSTALLING.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhasesReported,
    ::testing::Values(PhaseCase{"uninstall", std::nullopt, RecoverChoice::Restore,
                                "PROGRESS_UNINSTALLING"},
                      PhaseCase{"finish an installation", PendingKind::Install,
                                RecoverChoice::Finish, "PROGRESS_RECOVERING"},
                      PhaseCase{"undo an installation", PendingKind::Install,
                                RecoverChoice::Restore, "PROGRESS_RECOVERING"},
                      PhaseCase{"finish an uninstall", PendingKind::Uninstall,
                                RecoverChoice::Finish, "PROGRESS_RECOVERING"}));

TEST(RecoverOperation, NoGameIsRefused) {
  Library lib;
  lib.g.app->paths.GamePath.clear();
  // No record exists here either, yet the answer is NoGame and not ok: the game is checked for
  // before the record.
  EXPECT_EQ(recoverOperation(*lib.g.app).status, UseCaseStatus::NoGame);
}

}  // namespace
}  // namespace tw::test
