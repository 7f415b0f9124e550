// Putting the game's own content back gives every archive back byte for byte, not only entry by
// entry: the entries an installation moved return to their own offsets, the index and the header
// say what they said, and the archive has its own size again. After installations one after
// another and an uninstall, and after an installation cut off and then undone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/library/library.h"
#include "core/operations/base_install.h"
#include "core/operations/install.h"
#include "core/operations/recovery.h"
#include "core/operations/uninstall.h"
#include "core/program/game_session.h"
#include "core/startup/startup.h"
#include "platform/fault_seam.h"
#include "platform/settings_store.h"
#include "sandbox/game_snapshot.h"
#include "sandbox/sandbox_game.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace tw::test {
namespace {

// The sandbox game with its library, started as the first start leaves it (the base package
// current); own: the game before that start.
struct OwnGame {
  TempDir dir;
  SandboxGame g;
  RecordingHost host;
  std::unique_ptr<App> app;
  GameSnapshot own;

  OwnGame() {
    SandboxOptions options;
    options.switchStadium = true;
    g = buildSandboxGame(dir.path(), kFifaEdition, options);
    own = snapshotGame(g.gameDir);
    start();
  }

  void start() {
    app.reset();
    app = std::make_unique<App>(host, kFifaEdition,
                                std::make_unique<IniSettingsStore>(g.settingsFile));
    StartupOptions options;
    options.appDir = g.appDir;
    options.gameDir = g.gameDir;
    ASSERT_EQ(runStartup(*app, options, gameFileHooks()), StartupResult::Ready);
    ScanLibrary(*app);
    ASSERT_EQ(prepareBasePackage(*app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  }

  InstallResult install(std::string_view name) {
    for (const auto& e : app->library.Stadiums)
      if (e->Name == name) return InstallStadium(*app, *e);
    ADD_FAILURE() << "no stadium " << name;
    return InstallResult::DataUnreadable;
  }

  // Every file compared byte for byte, archives included.
  std::vector<std::string> changes() const {
    SnapshotDiffOptions bytesToo;
    bytesToo.compareArchiveBytes = true;
    return diffSnapshots(own, snapshotGame(g.gameDir), bytesToo);
  }
};

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += "  " + line + "\n";
  return out;
}

TEST(ArchiveIdentity, InstallationsThenUninstallGiveEveryFileBackByteForByte) {
  // Arena Alpha moves entries of the plain and the compressed-entry archive; Borough Park and
  // Estadio Cidade write the archive compressed as a whole; Dockside Arena writes places of
  // every kind, some Arena Alpha writes too.
  const std::vector<std::vector<std::string>> sequences = {
      {"Arena Alpha"},
      {"Arena Alpha", "Dockside Arena"},
      {"Borough Park",
       "Est\xC3\xA1"
       "dio Cidade",
       "Arena Alpha"},
      {"Arena Alpha", "Arena Alpha"},
  };
  for (const auto& sequence : sequences) {
    OwnGame game;
    std::string what;
    for (const auto& name : sequence) {
      what += name + " ";
      ASSERT_EQ(game.install(name), InstallResult::Done) << what;
    }
    EXPECT_FALSE(game.changes().empty()) << what << "changed nothing";
    ASSERT_EQ(Uninstall(*game.app), UninstallResult::Done) << what;
    EXPECT_TRUE(game.changes().empty()) << what << "then uninstall:\n" << joined(game.changes());
  }
}

TEST(ArchiveIdentity, InstallationCutOffThenUndoneGivesEveryFileBackByteForByte) {
  uint64_t operations = 0;
  {
    OwnGame game;
    fs::FaultSeam count(fs::FaultKind::CountOnly);
    ASSERT_EQ(game.install("Arena Alpha"), InstallResult::Done);
    operations = count.operations();
  }
  ASSERT_GT(operations, 8u);
  // Cut while the new stadium is being written, and near its end.
  int undone = 0;
  for (uint64_t k : {operations / 2, operations * 3 / 4, operations - 2}) {
    OwnGame game;
    {
      fs::FaultSeam cut(fs::FaultKind::Kill, k);
      try {
        (void)game.install("Arena Alpha");
      } catch (const fs::ProgramStopped&) {
      }
      game.app.reset();
    }
    game.start();
    auto op = checkInterruptedOperation(*game.app);
    if (!op) continue;  // the cut came after the record was gone
    ASSERT_EQ(finishInterrupted(*game.app, *op, RecoverChoice::Restore), RecoverResult::Done) << k;
    ++undone;
    EXPECT_TRUE(game.changes().empty()) << "cut at " << k << " of " << operations << ":\n"
                                        << joined(game.changes());
  }
  EXPECT_GT(undone, 0) << "no cut left an operation to undo";
}

}  // namespace
}  // namespace tw::test
