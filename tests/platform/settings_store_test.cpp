#include "platform/settings_store.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include <fstream>
#include <sstream>

#include "platform/fault_seam.h"
#include "platform/file_io.h"
#include "support/environment.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

// Binary mode keeps line ends as they are on disk; text mode on Windows would turn "\r\n" into
// "\n" and hide a difference. A file that cannot be opened gives an empty string.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

TEST(IniSettingsStore, MissingFileReadsNothingAndFirstWriteCreatesIt) {
  test::TempDir dir;
  IniSettingsStore store(dir / "sub" / "settings.ini");
  EXPECT_EQ(store.get("Turfwright", "GAME_FIFA\\Settings", "DBEdit"), std::nullopt);
  // The folder "sub" does not exist yet, so this write has to create it as well as the file.
  ASSERT_TRUE(store.set("Turfwright", "GAME_FIFA\\Settings", "DBEdit", "False"));
  EXPECT_EQ(slurp(dir / "sub" / "settings.ini"),
            "[Turfwright\\GAME_FIFA\\Settings]\nDBEdit=False\n");
}

TEST(IniSettingsStore, NamesMatchWithoutCaseAndValuesAreReplacedInPlace) {
  test::TempDir dir;
  IniSettingsStore store(dir / "settings.ini");
  ASSERT_TRUE(store.set("Turfwright", "GAME_TCM\\Current", "H1", "5"));
  ASSERT_TRUE(store.set("Turfwright", "GAME_TCM\\Current", "H2", "7"));
  ASSERT_TRUE(store.set("Turfwright", "GAME_FIFA\\Current", "H1", "9"));
  // Section and key are both spelled otherwise here. The file text below shows that the first
  // spelling stays, and that H1 keeps its line before H2.
  ASSERT_TRUE(store.set("TURFWRIGHT", "game_tcm\\current", "h1", "6"));
  EXPECT_EQ(store.get("turfwright", "GAME_TCM\\CURRENT", "H1"), "6");
  EXPECT_EQ(store.get("Turfwright", "GAME_TCM\\Current", "H2"), "7");
  EXPECT_EQ(store.get("Turfwright", "GAME_FIFA\\Current", "H1"), "9");
  EXPECT_EQ(
      slurp(dir / "settings.ini"),
      "[Turfwright\\GAME_TCM\\Current]\nH1=6\nH2=7\n\n[Turfwright\\GAME_FIFA\\Current]\nH1=9\n");
}

// The two halves of the current stadium's identity change in one rewrite of the file, so a
// stop between them cannot leave one half of the old identity beside one of the new.
TEST(IniSettingsStore, SeveralValuesChangeInOneRewrite) {
  test::TempDir dir;
  IniSettingsStore store(dir / "settings.ini");
  ASSERT_TRUE(store.set("Turfwright", "GAME_FIFA\\Current", "h1", "1"));
  int renames = 0;
  fs::setFaultHook([&](fs::FileOp op, const fs::Path&) {
    renames += op == fs::FileOp::Rename;
    return false;
  });
  const SettingValue ids[] = {{"H1", "5"}, {"H2", "7"}};
  const bool stored = store.setValues("Turfwright", "GAME_FIFA\\Current", ids).ok();
  fs::setFaultHook({});
  ASSERT_TRUE(stored);
  EXPECT_EQ(renames, 1);
  EXPECT_EQ(slurp(dir / "settings.ini"), "[Turfwright\\GAME_FIFA\\Current]\nh1=5\nH2=7\n");
  const SettingValue bad[] = {{"H1", "6"}, {"H2", "line\nbreak"}};
  EXPECT_FALSE(store.setValues("Turfwright", "GAME_FIFA\\Current", bad));
  EXPECT_EQ(store.get("Turfwright", "GAME_FIFA\\Current", "H1"), "5")
      << "half of a refused set kept";
}

TEST(IniSettingsStore, KeepsLinesItDoesNotUnderstand) {
  test::TempDir dir;
  spit(dir / "settings.ini",
       "; mine\r\ngarbage line\r\n[Other]\r\nx = 1\r\n[Turfwright\\GAME_FIFA\\Settings]\r\n"
       "  Locale =  de-de.txt  \r\nnot an entry\r\n");
  IniSettingsStore store(dir / "settings.ini");
  EXPECT_EQ(store.get("Turfwright", "GAME_FIFA\\Settings", "Locale"), "de-de.txt");
  // An empty section name means the header is the application alone, "[Other]", with no backslash.
  EXPECT_EQ(store.get("Other", "", "x"), "1");
  ASSERT_TRUE(store.set("Turfwright", "GAME_FIFA\\Settings", "DBEdit", "True"));
  // The spaces trimmed from the value by get stay in the file, while "\r\n" becomes "\n" on the
  // rewrite. The new key goes to the end of its section.
  EXPECT_EQ(slurp(dir / "settings.ini"),
            "; mine\ngarbage line\n[Other]\nx = 1\n[Turfwright\\GAME_FIFA\\Settings]\n"
            "  Locale =  de-de.txt  \nnot an entry\nDBEdit=True\n");
}

// A command reads the file once, however many values it asks for; a change reads it afresh
// (another program may have changed it since) and is what later reads give.
TEST(IniSettingsStore, ReadsTheFileOnceAndWritesThrough) {
  test::TempDir dir;
  const auto file = dir / "settings.ini";
  spit(file, "[Turfwright\\GAME_FIFA\\Settings]\nDBEdit=True\nLocale=de-de.txt\n");
  IniSettingsStore store(file);
  int opens = 0;
  fs::setFaultHook([&](fs::FileOp op, const fs::Path& path) {
    opens += op == fs::FileOp::Open && path == file;
    return false;
  });
  EXPECT_TRUE(store.readable());
  EXPECT_EQ(store.get("Turfwright", "GAME_FIFA\\Settings", "DBEdit"), "True");
  EXPECT_EQ(store.get("Turfwright", "GAME_FIFA\\Settings", "Locale"), "de-de.txt");
  EXPECT_EQ(store.get("Turfwright", "GAME_FIFA\\Settings", "GameDir"), std::nullopt);
  const int reads = opens;
  // Another program adds a value; this one's change keeps it, and its own reads see both.
  spit(file,
       "[Turfwright\\GAME_FIFA\\Settings]\nDBEdit=True\nLocale=de-de.txt\n"
       "[Turfwright\\GAME_TCM\\Settings]\nDBEdit=False\n");
  const bool stored = store.set("Turfwright", "GAME_FIFA\\Settings", "DBEdit", "False").ok();
  EXPECT_EQ(store.get("Turfwright", "GAME_FIFA\\Settings", "DBEdit"), "False");
  EXPECT_EQ(store.get("Turfwright", "GAME_TCM\\Settings", "DBEdit"), "False");
  const int afterChange = opens;
  fs::setFaultHook({});
  ASSERT_TRUE(stored);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(afterChange, 2);  // the read before the change (the write is a new file renamed over)
  EXPECT_EQ(slurp(file),
            "[Turfwright\\GAME_FIFA\\Settings]\nDBEdit=False\nLocale=de-de.txt\n"
            "[Turfwright\\GAME_TCM\\Settings]\nDBEdit=False\n");
}

TEST(IniSettingsStore, DeleteApplicationRemovesOnlyItsSections) {
  test::TempDir dir;
  spit(dir / "settings.ini",
       "[Turfwright\\GAME_FIFA\\Settings]\nDBEdit=True\n[Other\\Turfwright]\na=1\n"
       "[turfwright\\GAME_TCM\\Current]\nH1=3\n[TurfwrightX]\nb=2\n");
  IniSettingsStore store(dir / "settings.ini");
  // The application must be the whole first part of the header, in either case:
  // "[Other\Turfwright]" has it second and "[TurfwrightX]" merely starts with it, so both stay.
  ASSERT_TRUE(store.deleteApplication("Turfwright"));
  EXPECT_EQ(slurp(dir / "settings.ini"), "[Other\\Turfwright]\na=1\n[TurfwrightX]\nb=2\n");

  // Nothing left: the file goes too.
  IniSettingsStore only(dir / "only.ini");
  ASSERT_TRUE(only.set("Turfwright", "GAME_FIFA\\Settings", "DBEdit", "True"));
  ASSERT_TRUE(only.deleteApplication("Turfwright"));
  EXPECT_FALSE(std::filesystem::exists(dir / "only.ini"));
  EXPECT_TRUE(only.deleteApplication("Turfwright"));  // nothing to delete is fine
}

TEST(IniSettingsStore, UnreadableFileIsNeverOverwritten) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "settings.ini");  // a folder where the file should be
  IniSettingsStore store(dir / "settings.ini");
  EXPECT_EQ(store.get("Turfwright", "GAME_FIFA\\Settings", "DBEdit"), std::nullopt);
  const Status stored = store.set("Turfwright", "GAME_FIFA\\Settings", "DBEdit", "True");
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().path, dir / "settings.ini");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "settings.ini"));
}

TEST(IniSettingsStore, RefusesTextsThatWouldBreakTheFile) {
  test::TempDir dir;
  IniSettingsStore store(dir / "settings.ini");
  // Written as it is, this value would read back as a second entry, b=c. Likewise "K=V" would
  // split at its own '=' and "S]" would end the header early.
  EXPECT_FALSE(store.set("Turfwright", "S", "Locale", "a\nb=c"));
  EXPECT_FALSE(store.set("Turfwright", "S", "K=V", "x"));
  EXPECT_FALSE(store.set("Turfwright", "S]", "K", "x"));
  EXPECT_FALSE(store.set("Turfwright", "S", "", "x"));
  EXPECT_FALSE(std::filesystem::exists(dir / "settings.ini"));
}

TEST(DefaultSettingsPath, FollowsXdgConfigHome) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  std::string saved = old ? old : "";
  test::setEnv("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(defaultSettingsPath(), std::filesystem::path("/cfg/Turfwright/settings.ini"));
  test::setEnv("XDG_CONFIG_HOME", "relative");  // not absolute: ignored
  EXPECT_NE(defaultSettingsPath(), std::filesystem::path("relative/Turfwright/settings.ini"));
  if (old)
    test::setEnv("XDG_CONFIG_HOME", saved.c_str());
  else
    test::unsetEnv("XDG_CONFIG_HOME");
}

#ifndef _WIN32
// Without HOME (a service, `env -i`, a cron job) the settings and the data go to the user's home
// folder from the passwd entry (the data folders likewise, data_folders_test.cpp), never into
// whatever folder the program was started in.
TEST(DefaultSettingsPath, WithoutHomeTheUsersOwnHomeFolder) {
  const char* oldHome = std::getenv("HOME");
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  const std::string home = oldHome ? oldHome : "";
  const std::string xdg = oldXdg ? oldXdg : "";
  const passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  const std::filesystem::path own(entry->pw_dir);
  test::unsetEnv("HOME");
  test::unsetEnv("XDG_CONFIG_HOME");
  EXPECT_EQ(defaultSettingsPath(), own / ".config" / "Turfwright" / "settings.ini");
  test::setEnv("HOME", "relative");  // not absolute: the passwd entry as well
  EXPECT_EQ(defaultSettingsPath(), own / ".config" / "Turfwright" / "settings.ini");
  auto put = [](const char* name, const char* old, const std::string& value) {
    if (old)
      test::setEnv(name, value.c_str());
    else
      test::unsetEnv(name);
  };
  put("HOME", oldHome, home);
  put("XDG_CONFIG_HOME", oldXdg, xdg);
}
#endif

}  // namespace
}  // namespace tw
