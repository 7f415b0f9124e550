// games and --game N on a player's home with copies of the game in four kinds of Wine prefix.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/game_prefix.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace tw {
namespace {

namespace stdfs = std::filesystem;

// Builds a temporary home holding one sandbox game in each of four Wine prefixes, then runs the
// real program against it and compares its output with what was built. A game's place in the
// prefix list ties everything together: index i in the fixture is number i + 1 for the program,
// and the expected prefix kinds follow the same order. The tests read the JSON output, the text
// output, standard error and the exit status. Each test gets a fresh fixture, so one may damage
// its games without touching another's.
class CliGames : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from here and keeps the test body from running, so on Windows no test
  // reaches the empty games_. Elsewhere games_ is filled in the order of prefixes_, which lets
  // both be read with one index.
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "Wine prefixes are searched on Linux only";
#endif
    SandboxOptions options;
    options.localeSource = test::localeSourceDir();
    for (const stdfs::path& prefix : prefixes_)
      games_.push_back(test::MakeGamePrefix(home() / prefix, kFifaEdition, "FIFA 2004", options));
  }

  stdfs::path home() const {
    return dir_ / "home";
  }

  // Puts the shared options before args and passes no game folder itself, so the choice is left to
  // the program's search or to the test's own arguments. The app folder is that of games_[0]
  // whichever game is picked, so games_ must not be empty. HOME leads the search to the prefixes
  // built here.
  test::ProgramRun Run(std::vector<std::string> args) {
    std::vector<std::string> words = {"--app-dir", games_[0].appDir.string(), "--settings",
                                      (dir_ / "settings.ini").string()};
    words.insert(words.end(), args.begin(), args.end());
    test::RunOptions options;
    options.env = {{"TURFWRIGHT_GAME_DIR", std::nullopt},
                   {"TURFWRIGHT_APP_DIR", std::nullopt},
                   {"TURFWRIGHT_SETTINGS", std::nullopt},
                   {"XDG_CONFIG_HOME", std::nullopt},
                   {"XDG_DATA_HOME", std::nullopt},
                   {"WINEPREFIX", std::nullopt},
                   {"HOME", home().string()},
                   {"XDG_RUNTIME_DIR", dir_.path().string()}};
    return test::runProgram(test::builtProgram("turfwright"), words, options);
  }

  test::TempDir dir_;
  // The order is part of the expectations: it must match the numbering of the program's list and
  // the kinds array in the first test. Moving Bottles, for example, would change what --game 3
  // means.
  const std::vector<stdfs::path> prefixes_ = {
      ".wine", "Games/fifa-2004", ".local/share/bottles/bottles/Fifa",
      ".local/share/Steam/steamapps/compatdata/3141592/pfx"};
  std::vector<SandboxGame> games_;
};

TEST_F(CliGames, ListsEveryInstallAndMarksTheOneTheCommandsUse) {
  const test::ProgramRun run = Run({"games", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");  // games itself says which one is used, in its output
  const nlohmann::json doc = nlohmann::json::parse(run.out);
  ASSERT_EQ(doc["games"].size(), games_.size());
  const char* kinds[] = {"~/.wine", "Lutris", "Bottles", "Steam Proton"};
  for (size_t i = 0; i < games_.size(); ++i) {
    SCOPED_TRACE(i);
    // Numbers start at 1, so games_[0] is number 1 and games_[3] is number 4.
    EXPECT_EQ(doc["games"][i]["number"], i + 1);
    EXPECT_EQ(doc["games"][i]["game_dir"], games_[i].gameDir.string());
    EXPECT_EQ(doc["games"][i]["prefix"], (home() / prefixes_[i]).string());
    EXPECT_EQ(doc["games"][i]["prefix_kind"], kinds[i]);
    EXPECT_EQ(doc["games"][i]["used"], i == 0);
  }
  EXPECT_EQ(doc["used"], 1);
  EXPECT_EQ(doc["choice"], "first_of_several");

  // status no longer stops at the first: every prefix is looked at, and it says which it uses.
  const test::ProgramRun status = Run({"status", "--json"});
  ASSERT_EQ(status.status, 0) << status.err;
  const nlohmann::json state = nlohmann::json::parse(status.out);
  EXPECT_EQ(state["game_dir"], games_[0].gameDir.string());
  // Only steps whose outcome is "found" are counted, each adding 1, so the search may also report
  // places where it found nothing.
  size_t found = 0;
  for (const auto& step : state["game_search"]) found += step["outcome"] == "found";
  EXPECT_EQ(found, games_.size());
  EXPECT_NE(status.err.find("note: 4 copies of FIFA 2004 were found; this command uses the "
                            "first, " +
                            games_[0].gameDir.string()),
            std::string::npos)
      << status.err;
  EXPECT_NE(status.err.find("--game N"), std::string::npos);
}

TEST_F(CliGames, GameNumberPicksAnotherAndNamesNoneBeyondTheList) {
  // Status 2 stands for a command line that is refused, such as 0, a word, or two options that
  // exclude each other. Status 1 stands for a valid number with no game behind it: 5 when four
  // were found.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string gameDir;  // what status uses ("" none)
    std::string err;      // the start of standard error
  } cases[] = {
      {{"--game", "3", "status", "--json"}, 0, games_[2].gameDir.string(), ""},
      {{"status", "--json", "--game=4"}, 0, games_[3].gameDir.string(), ""},
      {{"--game-dir", games_[1].gameDir.string(), "status", "--json"},
       0,
       games_[1].gameDir.string(),
       ""},
      {{"--game", "5", "status"},
       1,
       "",
       "error: There is no game number 5: 4 copies of FIFA 2004 were found."},
      {{"--game", "0", "status"}, 2, "", "turfwright: the option --game takes the number"},
      {{"--game", "two", "status"}, 2, "", "turfwright: the option --game takes the number"},
      {{"--game", "1", "--game-dir", "/x", "status"},
       2,
       "",
       "turfwright: the options --game and --game-dir cannot be given together"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const test::ProgramRun run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    // A game chosen by number or folder needs no note.
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      // Only the start is compared, so further text may follow. A shorter message gives a shorter
      // substring and fails the comparison instead of throwing.
      EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
    }
    // Failing cases leave gameDir empty, which keeps their output away from the JSON parser.
    if (!c.gameDir.empty()) {
      EXPECT_EQ(nlohmann::json::parse(run.out)["game_dir"], c.gameDir);
    }
  }
  // The text form marks the install in use and says why.
  const test::ProgramRun text = Run({"--game", "2", "games"});
  EXPECT_EQ(text.status, 0);
  EXPECT_NE(text.out.find("* 2  " + games_[1].gameDir.string() + "\n     found by: Lutris\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("the commands use 2: chosen with --game N"), std::string::npos);

  // doctor names how the copy in use was found, not the last copy found.
  const test::ProgramRun doctor = Run({"--game", "3", "doctor"});
  // Number 3 is index 2, the Bottles prefix. The last copy found is the Steam Proton one, so
  // naming that by mistake would fail here.
  EXPECT_NE(doctor.out.find(games_[2].gameDir.string() + " (Bottles prefix " +
                            (home() / prefixes_[2]).string() +
                            "; 4 copies found, see `turfwright games`)"),
            std::string::npos)
      << doctor.out;
}

// With one copy found, a number beyond it is told in the singular.
TEST_F(CliGames, OneCopyFoundIsCountedInTheSingular) {
  // Starts at 1 to leave the first copy whole. The other folders stay and lose only their
  // executable, which is enough for the search not to count them.
  for (size_t i = 1; i < games_.size(); ++i)
    stdfs::remove(games_[i].gameDir / std::string(kFifaEdition.GameExeName));
  const test::ProgramRun run = Run({"--game", "2", "status"});
  EXPECT_EQ(run.status, 1);
  // The whole first line is compared, not just its start, so the wording after the count is
  // checked too.
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
            "error: There is no game number 2: one copy of FIFA 2004 was found. \"turfwright "
            "games\" lists it.")
      << run.err;
}

}  // namespace
}  // namespace tw
