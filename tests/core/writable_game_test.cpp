// A game folder this user may not write: installing and uninstalling say so before anything
// changes, and offer a restart as administrator only where the system can do one and the front
// end asked for the offer.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "core/library/library.h"
#include "core/operations/base_install.h"
#include "core/state/operation_record.h"
#include "core/use_cases/replace_stadium.h"
#include "core/use_cases/uninstall_stadium.h"
#include "core/use_cases/writable_game.h"
#include "support/game_fixture.h"
#include "support/package_records.h"

namespace tw::test {
namespace {

namespace stdfs = std::filesystem;

// The base package installed and "Other" current, so that an uninstall has work to do.
struct InstalledOther {
  GameFixture g;
  StadiumEntryRef base;
  StadiumEntryRef other;

  InstalledOther() {
    savePackageOrFail(g.appDir / "packages" / "base.sti", *makePackage("Base", 0, 7, {}));
    savePackageOrFail(g.appDir / "packages" / "other.sti",
                      *makePackage("Other", 5, 5, {{"", "data\\loose\\net.fsh", pattern(64, 1)}}));
    ScanLibrary(*g.app);
    EXPECT_EQ(prepareBasePackage(*g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
    base = g.app->library.CurrentStadium;
    for (const auto& e : g.app->library.Stadiums)
      if (e->Name == "Other") other = e;
    EXPECT_TRUE(other);
    EXPECT_TRUE(replaceStadium(*g.app, other).ok());
    g.host.messages.clear();
  }
};

enum class Operation { Replace, Uninstall };

UseCaseStatus run(Operation op, InstalledOther& t, const OperationSink& sink) {
  return op == Operation::Replace ? replaceStadium(*t.g.app, t.base, sink).status
                                  : uninstallStadium(*t.g.app, sink).status;
}

struct RefusalCase {
  const char* what;
  Operation op;
  const char* lockedFolder;  // relative to the game folder: "" is the game folder itself
  bool canRestart;           // what the system says about restarting elevated
  bool offered;              // whether the front end gave restartElevated
  Answer answer;             // the user's answer to the offer, when asked
  bool asked;
  bool restarted;
};

class NotWritableGame : public ::testing::TestWithParam<RefusalCase> {};

// Runs as any user, the administrator too: the folders' rights come from a stand-in.
TEST_P(NotWritableGame, RefusesBeforeChangingAnythingAndOffersOnlyWhereItCan) {
  const RefusalCase& c = GetParam();
  InstalledOther t;
  const stdfs::path locked = *c.lockedFolder ? t.g.game / c.lockedFolder : t.g.game;
  t.g.app->system.folderWritable = [&](const stdfs::path& folder) { return folder != locked; };
  t.g.app->system.canRestartElevated = [&] { return c.canRestart; };
  const auto before = t.g.snapshot();
  t.g.host.answers = {Answer::Ok, c.answer};  // the error, then the offer
  int restarts = 0;
  bool started = false;
  OperationSink sink;
  sink.started = [&](const std::string&) { started = true; };
  if (c.offered) sink.restartElevated = [&] { ++restarts; };

  EXPECT_EQ(run(c.op, t, sink), UseCaseStatus::GameNotWritable) << c.what;
  EXPECT_FALSE(started) << c.what;
  EXPECT_TRUE(t.g.snapshot() == before) << c.what << ": the game changed";
  EXPECT_FALSE(stdfs::exists(pendingRecordPath(*t.g.app))) << c.what;
  EXPECT_EQ(t.g.app->library.CurrentStadium, t.other) << c.what;
  std::vector<std::string> expected{"ERR_GAMENOTWRITABLE: " + locked.string()};
  if (c.asked) expected.push_back("ASK_ELEVATE");
  EXPECT_EQ(t.g.host.texts(), expected) << c.what;
  EXPECT_EQ(restarts, c.restarted ? 1 : 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotWritableGame,
    ::testing::Values(RefusalCase{"replace, game folder, no elevation here", Operation::Replace, "",
                                  false, true, Answer::Yes, false, false},
                      RefusalCase{"replace, data folder, accepted", Operation::Replace, "data",
                                  true, true, Answer::Yes, true, true},
                      RefusalCase{"replace, declined", Operation::Replace, "", true, true,
                                  Answer::No, true, false},
                      RefusalCase{"replace, front end offers nothing", Operation::Replace, "data",
                                  true, false, Answer::Yes, false, false},
                      RefusalCase{"uninstall, data folder, no elevation here", Operation::Uninstall,
                                  "data", false, true, Answer::Yes, false, false},
                      RefusalCase{"uninstall, game folder, accepted", Operation::Uninstall, "",
                                  true, true, Answer::Yes, true, true}));

#ifndef _WIN32
// The real rights of a folder, without stand-ins: the administrator may write anywhere.
TEST(NotWritableGame, AReadOnlyDataFolderRefusesInstallAndUninstall) {
  if (::geteuid() == 0) GTEST_SKIP() << "rights do not bind the administrator";
  InstalledOther t;
  const stdfs::path data = t.g.game / "data";
  const auto before = t.g.snapshot();
  stdfs::permissions(data, stdfs::perms::owner_read | stdfs::perms::owner_exec |
                               stdfs::perms::group_read | stdfs::perms::group_exec |
                               stdfs::perms::others_read | stdfs::perms::others_exec);
  const UseCaseStatus replaced = replaceStadium(*t.g.app, t.base).status;
  const UseCaseStatus uninstalled = uninstallStadium(*t.g.app).status;
  stdfs::permissions(data, stdfs::perms::owner_all);
  EXPECT_EQ(replaced, UseCaseStatus::GameNotWritable);
  EXPECT_EQ(uninstalled, UseCaseStatus::GameNotWritable);
  EXPECT_TRUE(t.g.snapshot() == before);
  EXPECT_FALSE(stdfs::exists(pendingRecordPath(*t.g.app)));
  EXPECT_EQ(t.g.app->library.CurrentStadium, t.other);
  EXPECT_EQ(t.g.host.texts(),
            (std::vector<std::string>(2, "ERR_GAMENOTWRITABLE: " + data.string())));
}
#endif

}  // namespace
}  // namespace tw::test
