// Runs the built turfwright program.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/state/game_state.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace {

using tw::test::ProgramRun;

// The environment is cleared of overrides, and HOME and WINEPREFIX point into dir, so the
// machine's own settings and Wine prefix play no part.
ProgramRun turfwright(const tw::test::TempDir& dir, const std::vector<std::string>& args) {
  // A nullopt value takes the variable out of the child's environment, which is not the same as
  // setting it to "". No test here creates home or wine under dir, so a lookup through HOME or
  // WINEPREFIX finds only what the program itself put there.
  tw::test::RunOptions options;
  options.env = {{"TURFWRIGHT_GAME_DIR", std::nullopt}, {"TURFWRIGHT_APP_DIR", std::nullopt},
                 {"TURFWRIGHT_SETTINGS", std::nullopt}, {"XDG_CONFIG_HOME", std::nullopt},
                 {"HOME", (dir / "home").string()},     {"WINEPREFIX", (dir / "wine").string()}};
  return tw::test::runProgram(tw::test::builtProgram("turfwright"), args, options);
}

TEST(CliStatus, PrintsTheStateAsJson) {
#ifdef _WIN32
  // GTEST_SKIP returns from the test, so on Windows the body below is still compiled but not run.
  GTEST_SKIP()
      << "arranges the POSIX settings file and Wine prefix through HOME and WINEPREFIX; on Windows "
         "the status command runs in the CLI cycle tests";
#endif
  tw::test::TempDir dir;
  std::filesystem::create_directories(dir / "game");
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // program starts. An ofstream does not create folders and fails silently, which is why the game
  // folder is made first.
  std::ofstream(dir / "game" / "tcm2004.exe") << "MZ";
  std::ofstream(dir / "settings.ini") << "[Turfwright\\GAME_TCM\\Settings]\nDBEdit=False\n";
  // The folder depends on both the app and the game path, so the run below must be given these
  // same two paths, or the program would look for current-stadium.txt elsewhere.
  const std::filesystem::path state = tw::gameStateFolder(dir / "app", dir / "game");
  std::filesystem::create_directories(state);
  std::ofstream(state / "current-stadium.txt") << "H1=1201\nH2=7\n";
  ProgramRun run = turfwright(dir, {"--edition", "tcm", "--game-dir", (dir / "game").string(),
                                    "--app-dir", (dir / "app").string(), "--settings",
                                    (dir / "settings.ini").string(), "status", "--json"});
  // An assertion, because output from a failed run would only make the parsing and the checks
  // below fail confusingly.
  ASSERT_EQ(run.status, 0) << run.err;
  auto doc = nlohmann::json::parse(run.out);
  EXPECT_EQ(doc["edition"], "tcm");
  EXPECT_EQ(doc["game_dir"], (dir / "game").string());
  EXPECT_EQ(doc["language_file"], "en-us.txt");
  EXPECT_EQ(doc["database_editing"], false);
  EXPECT_EQ(doc["h1"], 1201);
  EXPECT_EQ(doc["h2"], 7);
  EXPECT_EQ(doc["backup_present"], false);
  // The backup's path is reported even while backup_present is false.
  EXPECT_EQ(doc["backup_file"], (state / "backup_tcm.stb").string());
  EXPECT_EQ(doc["state"]["folder"], state.string());
  EXPECT_TRUE(doc["app_dir"].is_string());
  // Standard output carries the JSON alone, and a successful run leaves standard error empty.
  EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST(CliStatus, WithoutAGameReportsNotInstalledInTheChosenLanguage) {
#ifdef _WIN32
  GTEST_SKIP()
      << "arranges the POSIX settings file and Wine prefix through HOME and WINEPREFIX; on Windows "
         "the status command runs in the CLI cycle tests";
#endif
  tw::test::TempDir dir;
  ProgramRun english = turfwright(dir, {"--edition", "tcm", "status", "--json"});
  // Status 1 means the command was understood but no game was found; wrong usage gives 2, as
  // BadUsage checks.
  EXPECT_EQ(english.status, 1);
  // The state is printed all the same, with where the game was looked for.
  auto doc = nlohmann::json::parse(english.out);
  EXPECT_TRUE(doc["game_dir"].is_null());
  EXPECT_TRUE(doc["game_search"].is_array());
  EXPECT_EQ(english.err,
            "error: TCM 2004 is not installed on this computer. Please install the game first.\n");

  std::ofstream(dir / "settings.ini") << "[Turfwright\\GAME_FIFA\\Settings]\nLocale=de-de.txt\n";
  // No --edition is given here, and the message names FIFA 2004, so the locale has to stand in the
  // GAME_FIFA section to take effect.
  ProgramRun german = turfwright(dir, {"--settings", (dir / "settings.ini").string(), "status"});
  EXPECT_EQ(german.status, 1);
  EXPECT_NE(german.err.find("error: FIFA 2004 ist auf diesem Computer nicht installiert"),
            std::string::npos)
      << german.err;
}

// A first start speaks the system's language (LC_ALL, else LC_MESSAGES, else LANG) when a language
// file for it exists; a language chosen in the options wins.
TEST(CliStatus, FirstStartSpeaksTheSystemsLanguageUntilOneIsChosen) {
#ifdef _WIN32
  GTEST_SKIP() << "the locale variables are the POSIX systems'; Windows asks for the UI language";
#endif
  const std::string german = "error: FIFA 2004 ist auf diesem Computer nicht installiert";
  const std::string english = "error: FIFA 2004 is not installed on this computer";
  const std::string portuguese = "error: FIFA 2004 n\u00e3o est\u00e1 instalado neste computador";
  const std::string spanish = "error: FIFA 2004 no est\u00e1 instalado en este equipo";
  using Value = std::optional<std::string>;
  // In the three variables nullopt means unset and "" means set but empty; the row "empty LC_ALL
  // is unset" relies on that difference.
  struct Case {
    const char* name;
    Value lcAll, lcMessages, lang;
    const char* stored;  // Locale setting ("" none)
    // Refers to one of the four strings above, which must outlive the table.
    const std::string& expected;
    const char* file;  // the language file status names
  } cases[] = {
      {"LANG", std::nullopt, std::nullopt, "de_DE.UTF-8", "", german, "de-de.txt"},
      {"language alone", std::nullopt, std::nullopt, "de_AT.UTF-8", "", german, "de-de.txt"},
      {"LC_MESSAGES over LANG", std::nullopt, "de_DE.UTF-8", "en_US.UTF-8", "", german,
       "de-de.txt"},
      {"LC_ALL over both", "C", "de_DE.UTF-8", "de_DE.UTF-8", "", english, "en-us.txt"},
      {"empty LC_ALL is unset", "", std::nullopt, "de_DE", "", german, "de-de.txt"},
      {"no file for it", std::nullopt, std::nullopt, "sv_SE.UTF-8", "", english, "en-us.txt"},
      {"Brazil", std::nullopt, std::nullopt, "pt_BR.UTF-8", "", portuguese, "pt-br.txt"},
      {"Mexico", std::nullopt, std::nullopt, "es_MX.UTF-8", "", spanish, "es-es.txt"},
      {"the stored setting wins", std::nullopt, std::nullopt, "de_DE.UTF-8", "en-us.txt", english,
       "en-us.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tw::test::TempDir dir;
    // The file is created for every row, so --settings names an existing file even when nothing is
    // stored in it.
    std::ofstream settings(dir / "settings.ini");
    if (*c.stored) settings << "[Turfwright\\GAME_FIFA\\Settings]\nLocale=" << c.stored << "\n";
    // The stream lives until the end of the loop body, so without this close the program could
    // start before the buffered text reaches the file.
    settings.close();
    tw::test::RunOptions options;
    // The locale variables are listed in every row, even when unset; left out, the machine's own
    // values could decide the language. The turfwright helper does not cover them.
    options.env = {{"TURFWRIGHT_GAME_DIR", std::nullopt},
                   {"TURFWRIGHT_APP_DIR", std::nullopt},
                   {"TURFWRIGHT_SETTINGS", std::nullopt},
                   {"XDG_CONFIG_HOME", std::nullopt},
                   {"HOME", (dir / "home").string()},
                   {"WINEPREFIX", (dir / "wine").string()},
                   {"LC_ALL", c.lcAll},
                   {"LC_MESSAGES", c.lcMessages},
                   {"LANG", c.lang}};
    const ProgramRun run = tw::test::runProgram(
        tw::test::builtProgram("turfwright"),
        {"--settings", (dir / "settings.ini").string(), "status", "--json"}, options);
    EXPECT_EQ(run.status, 1);
    // rfind with position 0 tries only the start of the text, so this means "begins with". For
    // es_MX.UTF-8 the error must open with the Spanish sentence, and the JSON must name es-es.txt,
    // another region's file for the same language.
    EXPECT_EQ(run.err.rfind(c.expected, 0), 0u) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out)["language_file"], c.file);
  }
}

TEST(CliStatus, BadUsage) {
#ifdef _WIN32
  GTEST_SKIP()
      << "arranges the POSIX settings file and Wine prefix through HOME and WINEPREFIX; on Windows "
         "the status command runs in the CLI cycle tests";
#endif
  tw::test::TempDir dir;
  // There is no game in dir either, so 2 rather than 1 shows that the unknown edition is reported
  // ahead of the missing game.
  EXPECT_EQ(turfwright(dir, {"--edition", "pes", "status"}).status, 2);
  EXPECT_EQ(turfwright(dir, {"status", "--xml"}).status, 2);
  ProgramRun version = turfwright(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("32"), std::string::npos);
}

}  // namespace
