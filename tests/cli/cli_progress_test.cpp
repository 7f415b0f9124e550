// The progress the command-line program shows while it installs: weighted lines that never pass
// 100 % and never go back, the window program's own values one per line with --progress=steps,
// and nothing with --quiet.
#include <gtest/gtest.h>

#include <regex>

#include "core/library/library.h"
#include "core/operations/base_install.h"
#include "core/operations/install.h"
#include "core/program/game_session.h"
#include "core/state/operation_record.h"
#include "platform/file_io.h"
#include "platform/settings_store.h"
#include "support/cli_runner.h"
#include "support/temp_dir.h"

namespace tw::test {
namespace {

class QuietHost : public Host {
 public:
  Answer message(Icon, Buttons, std::string_view, std::string_view) override { return Answer::No; }
  void pumpEvents() override {}
};

// The percentages of the "progress: N%" lines, in order.
std::vector<int> percents(const std::string& err) {
  std::vector<int> out;
  const std::regex line(R"(progress: (\d+)%)");
  for (std::sregex_iterator it(err.begin(), err.end(), line), end; it != end; ++it)
    out.push_back(std::stoi((*it)[1].str()));
  return out;
}

// The values the installation itself reports to the window program, on a game of its own.
std::vector<int> reportedSteps(const SandboxGame& g, const std::string& name) {
  QuietHost host;
  App app(host, kFifaEdition, std::make_unique<IniSettingsStore>(g.settingsFile));
  app.paths.AppPath = g.appDir;
  app.paths.BackupPath = g.backupFile;
  app.paths.GamePath = g.gameDir;
  openGameFiles(app);
  ScanLibrary(app);
  // As the command line does it: the base package is not installed first.
  EXPECT_EQ(prepareBasePackage(app, BaseInstall::Never), BaseStep::Ready);
  std::vector<int> steps;
  for (const auto& s : app.library.Stadiums) {
    if (s->Name == name) {
      EXPECT_EQ(InstallStadium(app, *s, [&steps](int p) { steps.push_back(p); }),
                InstallResult::Done);
    }
  }
  return steps;
}

TEST(CliProgress, LinesNeverPassAHundredNorGoBack) {
  TempDir dir;
  SandboxGame g = buildCliSandbox(dir.path());
  ASSERT_EQ(runCli(g, {"list"}).status, 0);
  for (const char* name : {"Arena Alpha", "Borough Park", "Arena Alpha"}) {
    CliRun run = runCli(g, {"install", name}, /*quiet=*/false);  // not a terminal: lines
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<int> seen = percents(run.err);
    ASSERT_FALSE(seen.empty()) << run.err;
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_LE(seen[i], 100) << name << ":\n" << run.err;
      if (i > 0) {
        EXPECT_GE(seen[i], seen[i - 1]) << name << ":\n" << run.err;
      }
    }
    EXPECT_EQ(seen.back(), 100) << run.err;
    EXPECT_EQ(run.err.find('\r'), std::string::npos) << "lines, not a bar";
  }
}

// The percentages seen are a weighted progress: never above 100, never back, ending at 100.
void expectHonestLines(const std::string& err, const std::string& what) {
  const std::vector<int> seen = percents(err);
  ASSERT_FALSE(seen.empty()) << what << ":\n" << err;
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_LE(seen[i], 100) << what << ":\n" << err;
    if (i > 0) {
      EXPECT_GE(seen[i], seen[i - 1]) << what << ":\n" << err;
    }
  }
  EXPECT_EQ(seen.back(), 100) << what << ":\n" << err;
  EXPECT_NE(err.find("(restoring)"), std::string::npos) << what << ":\n" << err;
}

// A record of an installation of Borough Park cut off while it was writing.
void cutOffInstallation(const SandboxGame& g) {
  PendingOperation op = pendingInstallOf(*g.packageByName("Borough Park")->record);
  op.phase = PendingPhase::Writing;
  const std::string text = formatPendingRecord(op);
  ASSERT_TRUE(
      fs::writeFileAtomic(std::filesystem::path(g.backupFile.string() + ".pending"),
                          ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
}

TEST(CliProgress, UninstallAndRecoverShowTheirPhases) {
  TempDir dir;
  SandboxGame g = buildCliSandbox(dir.path());
  ASSERT_EQ(runCli(g, {"install", "Arena Alpha"}).status, 0);
  CliRun run = runCli(g, {"uninstall"}, /*quiet=*/false);
  ASSERT_EQ(run.status, 0) << run.err;
  expectHonestLines(run.err, "uninstall");

  for (const char* choice : {"--finish", "--restore"}) {
    ASSERT_EQ(runCli(g, {"install", "Arena Alpha"}).status, 0);
    cutOffInstallation(g);
    run = runCli(g, {"recover", choice}, /*quiet=*/false);
    ASSERT_EQ(run.status, 0) << run.err;
    expectHonestLines(run.err, std::string("recover ") + choice);
  }
  ASSERT_EQ(runCli(g, {"install", "Arena Alpha"}).status, 0);
  run = runCli(g, {"--progress=none", "uninstall"}, /*quiet=*/false);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(percents(run.err).empty()) << run.err;
}

TEST(CliProgress, StepsAreTheValuesTheInstallationReports) {
  TempDir inProcess, byProgram;
  const SandboxGame a = buildCliSandbox(inProcess.path());
  const SandboxGame b = buildCliSandbox(byProgram.path());
  const std::vector<int> expected = reportedSteps(a, "Arena Alpha");
  ASSERT_FALSE(expected.empty());
  CliRun run = runCli(b, {"--progress=steps", "install", "Arena Alpha"}, /*quiet=*/false);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(percents(run.err), expected) << run.err;
}

TEST(CliProgress, BarAndSilence) {
  TempDir dir;
  SandboxGame g = buildCliSandbox(dir.path());
  ASSERT_EQ(runCli(g, {"list"}).status, 0);
  struct Case {
    std::vector<std::string> args;
    bool anyProgress;
    bool bar;
  };
  const Case cases[] = {
      {{"--progress=bar", "install", "Arena Alpha"}, true, true},
      {{"--progress=none", "install", "Borough Park"}, false, false},
      {{"--quiet", "install", "Arena Alpha"}, false, false},
  };
  for (const Case& c : cases) {
    CliRun run = runCli(g, c.args, /*quiet=*/false);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<int> seen = percents(run.err);
    EXPECT_EQ(!seen.empty(), c.anyProgress) << c.args[0] << ":\n" << run.err;
    EXPECT_EQ(run.err.find('\r') != std::string::npos, c.bar) << c.args[0];
    for (int p : seen) EXPECT_LE(p, 100) << c.args[0];
  }
  EXPECT_EQ(runCli(g, {"--progress=sometimes", "list"}).status, 2);
}

// A reader that goes away early (`turfwright install X 2>&1 | head -1`) must not cut the
// installation off half way: the program goes on without its output and finishes.
TEST(CliProgress, AReaderThatGoesAwayDoesNotCutTheInstallationOff) {
#ifdef _WIN32
  GTEST_SKIP() << "a closed pipe ends a program by a signal only on POSIX";
#else
  TempDir dir;
  SandboxGame g = buildCliSandbox(dir.path());
  ASSERT_EQ(runCli(g, {"list"}).status, 0);
  std::string command;
  for (const auto& [name, value] : sandboxRuntime(g)) {
    command.append(name).append("=").append(shellQuote(*value)).append(" ");
  }
  command.append(shellQuote(builtProgram("turfwright").string()));
  for (const std::string& word :
       {std::string("--edition"), std::string(g.edition->Name), std::string("--game-dir"),
        g.gameDir.string(), std::string("--app-dir"), g.appDir.string(), std::string("--settings"),
        g.settingsFile.string(), std::string("--progress=lines"), std::string("install"),
        std::string("Arena Alpha")})
    command.append(" ").append(shellQuote(word));
  // The reader takes one byte and leaves; the pipe's status is the program's.
  command.append(" 2>&1 | head -c 1 >/dev/null; exit \"${PIPESTATUS[0]:-$?}\"");
  std::string shell = "bash -c ";
  shell.append(shellQuote(command));
  const int status = runShellCommand(shell);
  EXPECT_EQ(status, 0);
  const CliRun state = runCli(g, {"status"});
  EXPECT_NE(state.out.find("interrupted:      none"), std::string::npos) << state.out;
  const std::shared_ptr<CStadiumEntry> arena = g.packageByName("Arena Alpha")->record;
  EXPECT_NE(state.out.find("current stadium:  Arena Alpha (" + std::to_string(arena->UniqueD1) +
                           ":" + std::to_string(arena->UniqueD2) + ")"),
            std::string::npos)
      << state.out;
#endif
}

}  // namespace
}  // namespace tw::test
