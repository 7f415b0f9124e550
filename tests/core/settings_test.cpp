/*
 * Checks how preferences and current stadium ids pass between an App and its ini store.
 * LoadSettings fills the App's preferences and SaveSettings writes them out, while the stadium ids
 * go through a load and save pair of their own. Several Apps may share one ini file, which shows
 * what editions keep apart, or use separate files, which shows that no state leaks within the
 * process. The last test feeds raw stored texts straight to the two parsers.
 */
#include "core/program/settings.h"

#include <gtest/gtest.h>

#include "core/program/app.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

// Callers declare the temp folder and the host before the App, so both outlive it when the test
// ends.
std::unique_ptr<App> makeApp(test::RecordingHost& host, const std::filesystem::path& ini,
                             const EditionProfile& edition = kFifaEdition) {
  return std::make_unique<App>(host, edition, std::make_unique<IniSettingsStore>(ini));
}

TEST(Settings, FreshUserGetsTheDefaults) {
  test::TempDir dir;
  test::RecordingHost host;
  auto app = makeApp(host, dir / "settings.ini");
  // False is the opposite of the default, so the check below passes only if LoadSettings really
  // assigns the field.
  app->preferences.DBEditEnabled = false;
  app->preferences.LocaleFile.assign(3, 'x');  // LoadSettings must overwrite it
  LoadSettings(*app);
  EXPECT_TRUE(app->preferences.DBEditEnabled);
  EXPECT_EQ(app->preferences.LocaleFile, "");
  CurrentStadiumIds ids = loadCurrentStadiumIds(*app);
  EXPECT_EQ(ids.h1, -2);
  EXPECT_EQ(ids.h2, -2);
  EXPECT_FALSE(std::filesystem::exists(dir / "settings.ini"));  // reading writes nothing
}

TEST(Settings, RoundTripEditionsApartAndDeletedTogether) {
  test::TempDir dir;
  test::RecordingHost host;
  // Both editions use the same ini file on purpose: a value stored without regard to the edition
  // would show up in the other one.
  auto fifa = makeApp(host, dir / "settings.ini", kFifaEdition);
  auto tcm = makeApp(host, dir / "settings.ini", kTcmEdition);
  fifa->paths.BackupPath = dir / "fifa" / "backup.stb";
  tcm->paths.BackupPath = dir / "tcm" / "backup.stb";
  std::filesystem::create_directories(dir / "fifa");
  std::filesystem::create_directories(dir / "tcm");
  fifa->preferences.DBEditEnabled = false;
  fifa->preferences.LocaleFile = "de-de.txt";
  ASSERT_TRUE(SaveSettings(*fifa));
  ASSERT_TRUE(saveCurrentStadiumIds(*tcm, 1201, 7));

  LoadSettings(*tcm);
  EXPECT_TRUE(tcm->preferences.DBEditEnabled);
  EXPECT_EQ(tcm->preferences.LocaleFile, "");
  EXPECT_EQ(loadCurrentStadiumIds(*fifa).h1, -2);

  // A new App holds nothing from the save above, so its values can come only from the file.
  auto again = makeApp(host, dir / "settings.ini", kFifaEdition);
  LoadSettings(*again);
  EXPECT_FALSE(again->preferences.DBEditEnabled);
  EXPECT_EQ(again->preferences.LocaleFile, "de-de.txt");
  EXPECT_EQ(loadCurrentStadiumIds(*tcm).h1, 1201);
  EXPECT_EQ(loadCurrentStadiumIds(*tcm).h2, 7);
  EXPECT_EQ(fifa->settings().get(ProgramTitle, "GAME_FIFA\\Settings", "DBEdit"), "False");

  // Deleting through the TCM App must also clear what the FIFA App saved: the reload turns
  // DBEditEnabled from false back to true.
  ASSERT_TRUE(deleteAllSettings(*tcm));
  LoadSettings(*again);
  EXPECT_TRUE(again->preferences.DBEditEnabled);
  // The current stadium belongs to the game's state, not to the settings: another game's stays.
  EXPECT_EQ(loadCurrentStadiumIds(*tcm).h1, 1201);
}

TEST(Settings, TwoAppsInOneProcessDoNotSeeEachOther) {
  test::TempDir dir;
  test::RecordingHost host;
  auto a = makeApp(host, dir / "a.ini");
  auto b = makeApp(host, dir / "b.ini");
  a->preferences.DBEditEnabled = false;
  ASSERT_TRUE(SaveSettings(*a));
  LoadSettings(*b);
  EXPECT_TRUE(b->preferences.DBEditEnabled);
  // The two Apps share one host, so a title kept there instead of per messenger would show in b.
  a->messenger().setTitle("A");
  EXPECT_EQ(b->messenger().title(), "Turfwright");
}

TEST(Settings, StoredTextsThisProgramDidNotWrite) {
  // nullptr: nothing stored.
  auto stored = [](const char* text) {
    return text ? std::optional<std::string>(text) : std::optional<std::string>();
  };
  // Words count in either letter case and with spaces around them, numbers as zero or non-zero
  // ("0.0" is false, "2.5" true); everything else, "nan" included, gives the default, true.
  struct DBEditCase {
    const char* stored;
    bool expected;
  } dbEdit[] = {{nullptr, true}, {"True", true}, {"FALSE", false}, {" false ", false},
                {"0", false},    {"-1", true},   {"0.0", false},   {"2.5", true},
                {"maybe", true}, {"", true},     {"nan", true}};
  for (const auto& c : dbEdit)
    EXPECT_EQ(parseDbEdit(stored(c.stored)), c.expected) << (c.stored ? c.stored : "<none>");

  // The whole text must be a number that fits int32_t: "12x" is not read as 12, and 99999999999 is
  // above 2147483647, so both give -2. A stored -1 is a value of its own, distinct from "nothing
  // stored".
  struct IdCase {
    const char* stored;
    int32_t expected;
  } ids[] = {{nullptr, -2}, {"1201", 1201}, {" -1 ", -1},        {"0", 0},
             {"12x", -2},   {"", -2},       {"99999999999", -2}, {"2147483647", 2147483647}};
  for (const auto& c : ids)
    EXPECT_EQ(parseStoredId(stored(c.stored)), c.expected) << (c.stored ? c.stored : "<none>");
}

}  // namespace
}  // namespace tw
