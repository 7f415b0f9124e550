/*
 * Runs the program's start-up against a small app folder and game folder built on disk, and checks
 * the state it leaves in the App. runStartup takes the stored language choice and the folders from
 * the options, fills preferences, paths and language, and calls the hooks for the archives and the
 * index. The tests separate what ends start-up, a missing fallback language file, from what it
 * survives: a bad language choice or no usable game folder. Stored settings have to be written
 * before runStartup, since it reads them.
 */
#include "core/startup/startup.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/program/settings.h"
#include "core/state/game_state.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace tw {
namespace {

// An app folder with the real English and German files and one outdated language file.
struct Fixture {
  // Has to stay the first member: appDir and gameDir are initialized from it, in declaration
  // order.
  test::TempDir dir;
  test::RecordingHost host;
  std::filesystem::path appDir = dir / "app";
  std::filesystem::path gameDir = dir / "game";

  Fixture() {
    std::filesystem::create_directories(appDir / "Locale");
    std::filesystem::create_directories(gameDir);
    // The name of this file decides which edition the folder counts as; a later test renames it to
    // turn the folder into a FIFA game.
    std::ofstream(gameDir / "tcm2004.exe", std::ios::binary) << "MZ";
    for (const char* name : {"en-us.txt", "de-de.txt"})
      std::filesystem::copy_file(tw::test::localeSourceDir() / name, appDir / "Locale" / name);
    // The required version 25 makes this file outdated, while the file with 32 in a later test is
    // accepted. Binary mode keeps the \r\n line ends exactly as written on every platform.
    std::ofstream(appDir / "Locale" / "old.txt", std::ios::binary)
        << "@LANGNAME = Old\r\n@REQVER = 25\r\n@MAXENTRIES = 5\r\n@BEGIN\r\nAPP_TITLE = "
           "Old\r\n@END\r\n";
  }

  // Each call gives a new App on the same settings.ini, so a setting stored through one is there
  // for the next. The fixture must outlive the Apps, which use its host.
  std::unique_ptr<App> app(const EditionProfile& edition = kTcmEdition) {
    return std::make_unique<App>(host, edition,
                                 std::make_unique<IniSettingsStore>(dir / "settings.ini"));
  }
  StartupOptions options(bool withGame = true) {
    StartupOptions o;
    o.appDir = appDir;
    if (withGame) o.gameDir = gameDir;
    // This folder is never created, so a Wine prefix on the machine running the tests has no part
    // in the result.
    o.winePrefix = dir / "no-wine";
    return o;
  }
};

TEST(Startup, FreshUserRunsInEnglishWithTheGivenFolders) {
  Fixture f;
  auto app = f.app();
  ASSERT_EQ(runStartup(*app, f.options()), StartupResult::Ready);
  EXPECT_TRUE(app->preferences.DBEditEnabled);
  // With no language stored, the preference ends as the English file's name in memory only; the
  // last check shows that nothing was saved.
  EXPECT_EQ(app->preferences.LocaleFile, "en-us.txt");
  EXPECT_EQ(app->paths.AppPath, f.appDir);
  EXPECT_EQ(app->paths.BackupPath, gameStateFolder(f.appDir, f.gameDir) / "backup_tcm.stb");
  EXPECT_EQ(app->paths.GamePath, f.gameDir);
  EXPECT_EQ(app->language.GameTitle, "TCM 2004");
  EXPECT_EQ(app->language.AppTitle, "Turfwright");
  EXPECT_EQ(app->messenger().text("ERR_NOTINSTALLED", {app->language.GameTitle}),
            "TCM 2004 is not installed on this computer. Please install the game first.");
  EXPECT_TRUE(f.host.messages.empty());
  EXPECT_FALSE(std::filesystem::exists(f.dir / "settings.ini"));
}

TEST(Startup, OutdatedOrMissingOrEscapingLanguageFallsBackWithoutTouchingTheSetting) {
  // The third name leads to a German file that exists and loads when chosen plainly, so ending in
  // English shows that the path itself was refused.
  for (const char* chosen : {"old.txt", "missing.txt", "../Locale/de-de.txt"}) {
    Fixture f;
    auto app = f.app();
    ASSERT_TRUE(app->settings().set(ProgramTitle, settingsSection(kTcmEdition), "Locale", chosen));
    ASSERT_EQ(runStartup(*app, f.options()), StartupResult::Ready) << chosen;
    EXPECT_EQ(app->preferences.LocaleFile, "en-us.txt") << chosen;
    EXPECT_EQ(app->language.AppTitle, "Turfwright");
    // The fallback changes only the preference in memory: the stored choice stays and would count
    // again once its file is usable.
    EXPECT_EQ(app->settings().get(ProgramTitle, settingsSection(kTcmEdition), "Locale"), chosen);
    EXPECT_TRUE(f.host.messages.empty());
  }
}

TEST(Startup, ChosenLanguageIsUsed) {
  Fixture f;
  auto app = f.app();
  ASSERT_TRUE(
      app->settings().set(ProgramTitle, settingsSection(kTcmEdition), "Locale", "de-de.txt"));
  ASSERT_EQ(runStartup(*app, f.options()), StartupResult::Ready);
  EXPECT_EQ(app->preferences.LocaleFile, "de-de.txt");
  EXPECT_NE(app->messenger().text("ERR_NOTINSTALLED", {"X"}).find("nicht installiert"),
            std::string::npos);
}

TEST(Startup, NoUsableLanguageFileEndsStartUpWithTheLoadersMessage) {
  Fixture f;
  // The German file is still in the folder, yet start-up fails: only the English file serves as
  // the fallback, not just any language present.
  std::filesystem::remove(f.appDir / "Locale" / "en-us.txt");
  auto app = f.app();
  EXPECT_EQ(runStartup(*app, f.options()), StartupResult::LanguageFailed);
  EXPECT_FALSE(f.host.messages.empty());
}

TEST(Startup, GameFolderOverrideMustExistAndHooksRunInOrder) {
  Fixture f;
  std::vector<std::string> calls;
  StartupHooks hooks;
  // The hooks only note their names, so the order and the number of calls can be compared as one
  // list.
  hooks.createBigs = [&](App&) { calls.push_back("bigs"); };
  hooks.loadFat = [&](App&) { calls.push_back("fat"); };

  auto app = f.app();
  ASSERT_EQ(runStartup(*app, f.options(), hooks), StartupResult::Ready);
  EXPECT_EQ(calls, (std::vector<std::string>{"bigs", "fat"}));

  calls.clear();
  StartupOptions missing = f.options();
  missing.gameDir = f.dir / "no-such-game";
  auto other = f.app();
  // A given game folder that does not exist is no error: start-up still ends Ready, with an empty
  // GamePath, and the archives hook still runs.
  ASSERT_EQ(runStartup(*other, missing, hooks), StartupResult::Ready);
  EXPECT_TRUE(other->paths.GamePath.empty());
  EXPECT_EQ(calls, (std::vector<std::string>{"bigs"}));  // no FAT without a game
  EXPECT_EQ(app->paths.GamePath, f.gameDir);             // the first App is untouched
}

TEST(Startup, LanguageFileWithoutEntriesShowsUndefinedTexts) {
  Fixture f;
  // The header is acceptable, so the file loads and no fallback to English happens; only the
  // entries between @BEGIN and @END are missing.
  std::ofstream(f.appDir / "Locale" / "empty.txt", std::ios::binary)
      << "@LANGNAME = Empty\r\n@REQVER = 32\r\n@MAXENTRIES = 5\r\n@BEGIN\r\n@END\r\n";
  auto app = f.app();
  ASSERT_TRUE(
      app->settings().set(ProgramTitle, settingsSection(kTcmEdition), "Locale", "empty.txt"));
  ASSERT_EQ(runStartup(*app, f.options()), StartupResult::Ready);
  EXPECT_EQ(app->preferences.LocaleFile, "empty.txt");
  EXPECT_EQ(app->language.AppTitle, "#UNDEFINED#");
  // A missing text gives the placeholder alone; the argument "x" does not appear in it.
  EXPECT_EQ(app->messenger().text("ERR_RUNNING", {"x"}), "#UNDEFINED#");
}

TEST(Startup, GameFolderOfAnotherEditionIsNotTaken) {
  // The FIFA game in the folder, the TCM edition asked for: no game of this edition.
  Fixture f;
  std::filesystem::rename(f.gameDir / "tcm2004.exe", f.gameDir / "fifa2004.exe");
  auto tcm = f.app(kTcmEdition);
  ASSERT_EQ(runStartup(*tcm, f.options()), StartupResult::Ready);
  EXPECT_TRUE(tcm->paths.GamePath.empty());
  // The same folder is accepted for the FIFA edition, so the refusal above came from the edition
  // and not from the folder.
  auto fifa = f.app(kFifaEdition);
  ASSERT_EQ(runStartup(*fifa, f.options()), StartupResult::Ready);
  EXPECT_EQ(fifa->paths.GamePath, f.gameDir);
}

}  // namespace
}  // namespace tw
