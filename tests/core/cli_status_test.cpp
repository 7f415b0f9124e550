// Runs the built turfwright program.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/temp_dir.h"

namespace {

// Runs the built program through the shell and checks its exit status, standard output and
// standard error. Each test prepares a temporary folder, and turfwright() sends both streams to
// files there and reads them back into a ProgramRun. The tests expect status 0 for success, 1 when
// no game is found and 2 for bad arguments. On Windows they skip themselves.
struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

// A file that can't be opened gives an empty string. Windows builds have no caller for this, hence
// the attribute.
[[maybe_unused]] std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The environment is cleared of overrides, and HOME and WINEPREFIX point into dir, so the
// machine's own settings and Wine prefix play no part. Arguments hold no quotes.
ProgramRun turfwright(const tw::test::TempDir& dir, const std::string& args) {
#ifdef _WIN32
  (void)dir;
  (void)args;
  return {};
#else
  // Single quotes keep paths with spaces whole, but a path holding a single quote would break the
  // command. Each run overwrites out and err, so both are read before returning and a test may run
  // the program several times in one folder.
  std::string command =
      "env -u TURFWRIGHT_GAME_DIR -u TURFWRIGHT_APP_DIR -u TURFWRIGHT_SETTINGS "
      "-u XDG_CONFIG_HOME HOME='" +
      (dir / "home").string() + "' WINEPREFIX='" + (dir / "wine").string() +
      "' '" TW_TURFWRIGHT_BINARY "' " + args + " >'" + (dir / "out").string() + "' 2>'" +
      (dir / "err").string() + "'";
  ProgramRun run;
  int rc = std::system(command.c_str());
  // std::system gives a wait status, not the exit code: on Linux, exit code 2 arrives as 512. If
  // the shell itself didn't exit normally the result is -1, which no exit code equals.
  run.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  run.out = slurp(dir / "out");
  run.err = slurp(dir / "err");
  return run;
#endif
}

TEST(CliStatus, PrintsTheStateAsJson) {
#ifdef _WIN32
  GTEST_SKIP() << "arranges the POSIX settings file and Wine prefix through env(1); on Windows "
                  "the status command runs in e2e_test";
#endif
  tw::test::TempDir dir;
  std::filesystem::create_directories(dir / "game");
  std::ofstream(dir / "game" / "tcm2004.exe") << "MZ";
  std::ofstream(dir / "settings.ini") << "[Turfwright\\GAME_TCM\\Settings]\nDBEdit=False\n"
                                         "[Turfwright\\GAME_TCM\\Current]\nH1=1201\nH2=7\n";
  ProgramRun run =
      turfwright(dir, "--edition tcm --game-dir '" + (dir / "game").string() + "' --settings '" +
                          (dir / "settings.ini").string() + "' status --json");
  // Must stop the test on failure, since parse below throws on text that isn't JSON.
  ASSERT_EQ(run.status, 0) << run.err;
  auto doc = nlohmann::json::parse(run.out);
  EXPECT_EQ(doc["edition"], "tcm");
  EXPECT_EQ(doc["game_dir"], (dir / "game").string());
  EXPECT_EQ(doc["language_file"], "en-us.txt");
  EXPECT_EQ(doc["database_editing"], false);
  EXPECT_EQ(doc["h1"], 1201);
  EXPECT_EQ(doc["h2"], 7);
  EXPECT_EQ(doc["backup_present"], false);
  EXPECT_TRUE(doc["app_dir"].is_string());
  EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST(CliStatus, WithoutAGameReportsNotInstalledInTheChosenLanguage) {
#ifdef _WIN32
  GTEST_SKIP() << "arranges the POSIX settings file and Wine prefix through env(1); on Windows "
                  "the status command runs in e2e_test";
#endif
  tw::test::TempDir dir;
  // HOME and WINEPREFIX name folders that were never created, so the search finds no game.
  ProgramRun english = turfwright(dir, "--edition tcm status --json");
  EXPECT_EQ(english.status, 1);
  // The state is printed all the same, with where the game was looked for.
  auto doc = nlohmann::json::parse(english.out);
  EXPECT_TRUE(doc["game_dir"].is_null());
  EXPECT_TRUE(doc["game_search"].is_array());
  EXPECT_EQ(english.err,
            "error: TCM 2004 is not installed on this computer. Please install the game first.\n");

  // The second run passes no --edition and its message names FIFA 2004, so the locale has to stand
  // in the GAME_FIFA section to take effect.
  std::ofstream(dir / "settings.ini") << "[Turfwright\\GAME_FIFA\\Settings]\nLocale=de-de.txt\n";
  ProgramRun german =
      turfwright(dir, "--settings '" + (dir / "settings.ini").string() + "' status");
  EXPECT_EQ(german.status, 1);
  EXPECT_NE(german.err.find("error: FIFA 2004 ist auf diesem Computer nicht installiert"),
            std::string::npos)
      << german.err;
}

TEST(CliStatus, BadUsage) {
#ifdef _WIN32
  GTEST_SKIP() << "arranges the POSIX settings file and Wine prefix through env(1); on Windows "
                  "the status command runs in e2e_test";
#endif
  tw::test::TempDir dir;
  // No game is present here either, yet the status is 2 and not 1: wrong arguments take precedence
  // over a missing game.
  EXPECT_EQ(turfwright(dir, "--edition pes status").status, 2);
  EXPECT_EQ(turfwright(dir, "status --xml").status, 2);
  ProgramRun version = turfwright(dir, "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("32"), std::string::npos);
}

}  // namespace
