// Finding the game in the Wine prefixes of a player's home: every kind of prefix, built as the
// tools that make them lay them out (system.reg as Wine writes it, dosdevices/c: leading to
// drive_c), and - where Wine is installed - a prefix made by Wine itself with `wine reg add`.
#include "platform/game_discovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/wine_prefixes.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

namespace stdfs = std::filesystem;

// Wine prefixes are searched on Linux only: on Windows the game is found in the system's own
// registry (GetGameInstallDir), and a prefix's dosdevices links cannot be made.
#ifdef _WIN32
#define TW_SKIP_ON_WINDOWS() GTEST_SKIP() << "Wine prefixes are searched on Linux only"
#else
// Expands to a harmless statement, so the semicolon after the macro is valid on both systems. On
// Windows GTEST_SKIP returns from the enclosing function, so the macro belongs directly in a test
// body, before anything is built.
#define TW_SKIP_ON_WINDOWS() static_cast<void>(0)
#endif

// Spelled differently from the key MakePrefix writes, which has "Software", "EA Sports" and a
// Wow6432Node level in between. A search with this key succeeds only if it ignores case and looks
// in the 32-bit view too.
constexpr const char* kFifaKey = "SOFTWARE\\EA SPORTS\\FIFA 2004";

// A prefix at `prefix` whose registry names C:\<windowsFolder> as the FIFA game's folder (the
// 32-bit view of a 64-bit prefix, as the game's installer leaves it), with the game's program
// file there when withGame.
void MakePrefix(const stdfs::path& prefix,
                const std::string& windowsFolder = "Program Files (x86)\\EA SPORTS\\FIFA 2004",
                const std::string& exe = "FIFA2004.EXE", bool registered = true) {
  // Also creates the prefix folder itself and its missing parents, so callers can pass a path of
  // which nothing exists yet.
  stdfs::create_directories(prefix / "drive_c");
  stdfs::create_directories(prefix / "dosdevices");
  // The link's target is relative to dosdevices, not to the working folder, so it leads to drive_c
  // of the same prefix. Creating it throws when the link is already there: build each prefix path
  // once only.
  stdfs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
  std::string escaped;
  // Strings in system.reg escape the backslash, so each one is doubled: Games\FIFA 2004 is written
  // as Games\\FIFA 2004.
  for (char c : windowsFolder) {
    if (c == '\\')
      escaped += "\\\\";
    else
      escaped += c;
  }
  std::ofstream reg(prefix / "system.reg", std::ios::binary);
  // The header and this unrelated key are written in every case. A prefix with registered false
  // therefore still has a readable registry, and only the game's key is absent from it.
  reg << "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n"
      << "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion] 1700000000\n#time=1d9a\n"
      << "\"ProgramFilesDir\"=\"C:\\\\Program Files\"\n\n";
  if (registered)
    reg << "[Software\\\\Wow6432Node\\\\EA Sports\\\\FIFA 2004] 1700000000\n#time=1d9a\n"
        << "\"Install Dir\"=\"C:\\\\" << escaped << "\"\n"
        << "\"Version\"=dword:00000001\n\n";
  // The same folder in the host's spelling, below drive_c: Games\FIFA 2004 becomes Games/FIFA
  // 2004.
  std::string native;
  for (char c : windowsFolder) native += c == '\\' ? '/' : c;
  const stdfs::path game = prefix / "drive_c" / native;
  // Made even when the key or the program is left out, so that a case lacks just the one thing it
  // is about.
  stdfs::create_directories(game);
  // The temporary stream is closed at the end of the statement, so the file is complete before any
  // search. The default name is in capitals while FifaQuery asks for fifa2004.exe, so the program
  // must be matched without case.
  if (!exe.empty()) std::ofstream(game / exe) << "MZ";
}

// Leaves override, remembered and number unset; a test that needs one sets it on the returned
// query.
GameQuery FifaQuery(const PrefixPlaces& places) {
  GameQuery query;
  query.registryKey = kFifaKey;
  query.exeName = "fifa2004.exe";
  query.places = places;
  return query;
}

// make only picks the prefix's path and plants whatever leads to it, a configuration file or an
// entry in places; MakePrefix then builds the prefix there. As a plain function pointer it takes
// lambdas without captures only, so everything they need comes through the parameters.
struct KindCase {
  const char* name;
  PrefixKind kind;
  // Makes the prefix below home; returns it.
  stdfs::path (*make)(const stdfs::path& home, PrefixPlaces& places);
};

const KindCase kKinds[] = {
    {"WINEPREFIX", PrefixKind::WinePrefixVariable,
     [](const stdfs::path& home, PrefixPlaces& places) {
       // Changes the caller's places, so make has to run before the query is built from them.
       places.winePrefix = home / "prefixes" / "fifa";
       return *places.winePrefix;
     }},
    {"~/.wine", PrefixKind::DefaultWine,
     [](const stdfs::path& home, PrefixPlaces&) { return home / ".wine"; }},
    {"Lutris (game configuration)", PrefixKind::Lutris,
     [](const stdfs::path& home, PrefixPlaces&) {
       // An ofstream creates no folders, so without this the configuration would silently not be
       // written.
       stdfs::create_directories(home / ".config" / "lutris" / "games");
       // The prefix lies outside ~/Games, so this file is what leads to it. Its ~ has to be
       // expanded to the test's home, giving the path returned below.
       std::ofstream(home / ".config" / "lutris" / "games" / "fifa-2004-1690000000.yml")
           << "game:\n  exe: drive_c/Program Files (x86)/EA SPORTS/FIFA 2004/fifa2004.exe\n"
           << "  prefix: ~/Spiele/fifa\nsystem: {}\nwine:\n  version: lutris-7.2\n";
       return home / "Spiele" / "fifa";
     }},
    {"Lutris (~/Games)", PrefixKind::Lutris,
     [](const stdfs::path& home, PrefixPlaces&) { return home / "Games" / "fifa-2004"; }},
    {"Bottles", PrefixKind::Bottles,
     [](const stdfs::path& home, PrefixPlaces&) {
       return home / ".local" / "share" / "bottles" / "bottles" / "Fifa";
     }},
    {"Bottles (Flatpak)", PrefixKind::Bottles,
     [](const stdfs::path& home, PrefixPlaces&) {
       return home / ".var" / "app" / "com.usebottles.bottles" / "data" / "bottles" / "bottles" /
              "Fifa";
     }},
    {"Steam Proton", PrefixKind::Proton,
     [](const stdfs::path& home, PrefixPlaces&) {
       return home / ".local" / "share" / "Steam" / "steamapps" / "compatdata" / "3141592" / "pfx";
     }},
    {"Steam Proton (second library)", PrefixKind::Proton,
     [](const stdfs::path& home, PrefixPlaces&) {
       const stdfs::path steam = home / ".steam" / "steam" / "steamapps";
       stdfs::create_directories(steam);
       // Names two libraries. The first holds no prefix here, so the game is found only if the
       // path under "1" is read and followed.
       std::ofstream(steam / "libraryfolders.vdf")
           << "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\""
           << (home / ".steam" / "steam").string() << "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\""
           << (home / "sdcard" / "SteamLibrary").string()
           << "\"\n\t\t\"apps\"\n\t\t{\n\t\t}\n\t}\n}\n";
       return home / "sdcard" / "SteamLibrary" / "steamapps" / "compatdata" / "2718281" / "pfx";
     }},
    {"settings", PrefixKind::Settings,
     [](const stdfs::path& home, PrefixPlaces& places) {
       places.fromSettings = {home / "elsewhere" / "fifa-prefix"};
       return home / "elsewhere" / "fifa-prefix";
     }},
};

TEST(GameDiscovery, EveryKindOfPrefixIsSearched) {
  TW_SKIP_ON_WINDOWS();
  std::ostringstream table;
  table << "prefix kind                     -> found\n";
  for (const KindCase& c : kKinds) {
    SCOPED_TRACE(c.name);
    // A new home for each kind, so a prefix left by an earlier round cannot be the one found.
    test::TempDir dir;
    const stdfs::path home = dir / "home";
    PrefixPlaces places = PrefixPlaces::underHome(home);
    const stdfs::path prefix = c.make(home, places);
    MakePrefix(prefix);
    const GameSearch search = findGame(FifaQuery(places));
    const stdfs::path expected =
        prefix / "drive_c" / "Program Files (x86)" / "EA SPORTS" / "FIFA 2004";
    EXPECT_EQ(search.gameDir, expected);
    // back() on an empty list is undefined, so the test stops here when no step was recorded.
    ASSERT_FALSE(search.steps.empty());
    EXPECT_EQ(search.steps.back().outcome, SearchOutcome::Found);
    EXPECT_EQ(search.steps.back().prefixKind, c.kind);
    // The padding is unsigned: a name longer than 30 characters would wrap round and make the
    // string constructor throw. The longest now, "Steam Proton (second library)", has 29 and gets
    // one space.
    table << "  " << c.name << std::string(30 - std::string(c.name).size(), ' ') << "-> "
          << (search.gameDir == expected ? "yes" : "no") << '\n';
  }
  std::cout << table.str();
}

TEST(GameDiscovery, AFolderCountsOnlyWhenItHoldsTheEditionsProgram) {
  TW_SKIP_ON_WINDOWS();
  struct Case {
    const char* name;
    std::string exe;  // the program file the registered folder holds ("" none)
    bool registered;  // the prefix has the game's key
    bool mapDrive;    // dosdevices/c: exists
    SearchOutcome outcome;
  } cases[] = {
      {"the FIFA game", "fifa2004.exe", true, true, SearchOutcome::Found},
      {"the TCM game registered under FIFA's key", "tcm2004.exe", true, true,
       SearchOutcome::NoGameProgram},
      {"an empty folder", "", true, true, SearchOutcome::NoGameProgram},
      {"no registry entry", "fifa2004.exe", false, true, SearchOutcome::NoRegistryEntry},
      {"drive not mapped", "fifa2004.exe", true, false, SearchOutcome::DriveNotMapped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const stdfs::path home = dir / "home";
    MakePrefix(home / ".wine", "Games\\FIFA 2004", c.exe, c.registered);
    // Removes the link itself, not the folder it leads to. The game is still in drive_c, so the
    // outcome comes from the missing mapping alone.
    if (!c.mapDrive) stdfs::remove(home / ".wine" / "dosdevices" / "c:");
    const GameSearch search = findGame(FifaQuery(PrefixPlaces::underHome(home)));
    // A prefix that yields no game still leaves a step giving the reason, and .wine is the one
    // prefix in this home.
    ASSERT_EQ(search.steps.size(), 1u);
    EXPECT_EQ(search.steps[0].outcome, c.outcome);
    EXPECT_EQ(search.gameDir.empty(), c.outcome != SearchOutcome::Found);
  }
}

TEST(GameDiscovery, OverrideIsTheOnlyPlaceAndMustHoldTheGame) {
  TW_SKIP_ON_WINDOWS();
  test::TempDir dir;
  const stdfs::path home = dir / "home";
  MakePrefix(home / ".wine");  // would be found, but the override decides
  const stdfs::path given = dir / "given";
  stdfs::create_directories(given);
  // The folder exists and holds a program, but another edition's, so it must be refused for what
  // it contains.
  std::ofstream(given / "tcm2004.exe") << "MZ";
  GameQuery query = FifaQuery(PrefixPlaces::underHome(home));
  query.override = given;
  GameSearch search = findGame(query);
  EXPECT_TRUE(search.gameDir.empty());
  // A single step shows that the search ended at the failed override and never reached .wine.
  ASSERT_EQ(search.steps.size(), 1u);
  EXPECT_EQ(search.steps[0].source, SearchSource::Override);
  EXPECT_EQ(search.steps[0].outcome, SearchOutcome::NoGameProgram);

  // A remembered folder that no longer holds the game: the prefixes are searched after it.
  query.override.reset();
  // The same unsuitable folder, now only a hint: its failure is recorded as step 0 and the search
  // goes on to .wine as step 1.
  query.remembered = given;
  search = findGame(query);
  ASSERT_EQ(search.steps.size(), 2u);
  EXPECT_EQ(search.steps[0].source, SearchSource::Remembered);
  EXPECT_EQ(search.steps[1].outcome, SearchOutcome::Found);
  EXPECT_EQ(search.steps[1].prefixKind, PrefixKind::DefaultWine);
}

// A player with four copies in four kinds of prefix: every one is found, in the stated order,
// and which one is used follows --game N, then the remembered folder, then the first found.
TEST(GameDiscovery, EveryInstallIsFoundAndTheChoiceIsStated) {
  TW_SKIP_ON_WINDOWS();
  test::TempDir dir;
  const stdfs::path home = dir / "home";
  // The order matters: games are compared with this list index by index, and the link made below
  // relies on entry 2 being the Bottles copy.
  const std::vector<std::pair<stdfs::path, PrefixKind>> prefixes = {
      {home / ".wine", PrefixKind::DefaultWine},
      {home / "Games" / "fifa-2004", PrefixKind::Lutris},
      {home / ".local/share/bottles/bottles/Fifa", PrefixKind::Bottles},
      {home / ".local/share/Steam/steamapps/compatdata/3141592/pfx", PrefixKind::Proton},
  };
  for (const auto& [prefix, kind] : prefixes) MakePrefix(prefix, "Games\\FIFA 2004");
  const auto gameIn = [](const stdfs::path& prefix) {
    return prefix / "drive_c" / "Games" / "FIFA 2004";
  };
  GameQuery query = FifaQuery(PrefixPlaces::underHome(home));

  GameSearch search = findGame(query);
  // The loop below indexes games by position, so a different count must end the test first.
  ASSERT_EQ(search.games.size(), prefixes.size());
  for (size_t i = 0; i < prefixes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(search.games[i].gameDir, gameIn(prefixes[i].first));
    EXPECT_EQ(search.games[i].prefix, prefixes[i].first);
    EXPECT_EQ(search.games[i].prefixKind, prefixes[i].second);
  }
  EXPECT_EQ(search.gameDir, gameIn(prefixes[0].first));
  EXPECT_EQ(search.choice, GameChoice::FirstOfSeveral);
  // used is an index into games, counted from 0.
  EXPECT_EQ(search.used, 0u);

  // number counts from 1 and used from 0, so --game 3 gives used 2. A number outside 1 to 4
  // chooses nothing, rather than falling back to the first copy.
  struct Case {
    const char* name;
    std::optional<size_t> number;
    std::optional<stdfs::path> remembered;
    GameChoice choice;
    std::optional<size_t> used;
  } cases[] = {
      {"--game 3", 3, std::nullopt, GameChoice::Numbered, 2},
      // The remembered folder, spelt through a link, is the Bottles copy: listed once, first.
      {"remembered", std::nullopt, dir / "link" / "FIFA 2004", GameChoice::Remembered, 0},
      {"--game 2 over the remembered folder", 2, dir / "link" / "FIFA 2004", GameChoice::Numbered,
       1},
      {"--game 5 of four", 5, std::nullopt, GameChoice::None, std::nullopt},
      {"--game 0", 0, std::nullopt, GameChoice::None, std::nullopt},
  };
  // Leads to the Games folder of the Bottles copy, so link/FIFA 2004 is a second spelling of that
  // game's folder. It must exist before the loop, which searches through it.
  stdfs::create_directory_symlink(gameIn(prefixes[2].first).parent_path(), dir / "link");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both fields are set in every round, empty ones included, so no choice carries over from the
    // row before.
    query.number = c.number;
    query.remembered = c.remembered;
    search = findGame(query);
    // Still four with a remembered folder: the linked spelling is merged with the Bottles copy and
    // not added as a fifth.
    EXPECT_EQ(search.games.size(), prefixes.size());
    EXPECT_EQ(search.choice, c.choice);
    EXPECT_EQ(search.used, c.used);
    EXPECT_EQ(search.gameDir.empty(), !c.used);
  }
  // The remembered copy keeps the prefix that holds it, and both places that led to it.
  query.number.reset();
  query.remembered = dir / "link" / "FIFA 2004";
  search = findGame(query);
  EXPECT_EQ(search.games[0].prefixKind, PrefixKind::Bottles);
  // Step 0 is the remembered folder; the prefixes follow in their order, .wine as 1, Lutris as 2
  // and Bottles as 3.
  EXPECT_EQ(search.games[0].steps, (std::vector<size_t>{0, 3}));
}

TEST(GameDiscovery, OnePrefixNamedTwiceIsSearchedOnce) {
  TW_SKIP_ON_WINDOWS();
  test::TempDir dir;
  const stdfs::path home = dir / "home";
  // No program file is needed, as this test lists prefixes and does not look for the game.
  MakePrefix(home / ".wine", "Games\\FIFA 2004", "", true);
  PrefixPlaces places = PrefixPlaces::underHome(home);
  places.winePrefix = home / ".wine";
  // With the default place and the variable, .wine is now named three times, here with a trailing
  // slash that must not make it another prefix. The second entry does not exist and must be
  // dropped.
  places.fromSettings = {home / ".wine/", home / "not-a-prefix"};
  const std::vector<WinePrefix> prefixes = knownWinePrefixes(places);
  ASSERT_EQ(prefixes.size(), 1u);
  // The merged prefix keeps the kind of the variable, which takes precedence over the default
  // place and the settings.
  EXPECT_EQ(prefixes[0].kind, PrefixKind::WinePrefixVariable);
}

TEST(GameDiscovery, PrefixHoldingAFolderIsTheParentOfItsDriveC) {
  TW_SKIP_ON_WINDOWS();
  test::TempDir dir;
  MakePrefix(dir / "Games" / "fifa");
  const stdfs::path game =
      dir / "Games" / "fifa" / "drive_c" / "Program Files (x86)" / "EA SPORTS" / "FIFA 2004";
  EXPECT_EQ(prefixHoldingFolder(game), dir / "Games" / "fifa");
  // A folder above a prefix is not inside one: the search goes up from the folder, never down.
  EXPECT_EQ(prefixHoldingFolder(dir / "Games"), std::nullopt);
  stdfs::create_directories(dir / "loose" / "drive_c" / "game");  // a drive_c without a prefix
  EXPECT_EQ(prefixHoldingFolder(dir / "loose" / "drive_c" / "game"), std::nullopt);
}

TEST(GameDiscovery, ConfigurationTextsOfLutrisAndSteam) {
  // Both kinds of quotes are removed, the space inside a path is kept, and ~ becomes the home
  // given as the second argument. The prefix under wine counts as well as the one under game.
  EXPECT_EQ(lutrisPrefixes("game:\n  prefix: '/games/a b'\n  exe: x\nwine:\n  prefix: \"~/p\"\n",
                           "/home/u"),
            (std::vector<stdfs::path>{"/games/a b", "/home/u/p"}));
  EXPECT_THAT(lutrisPrefixes("game:\n  exe: x\n", "/home/u"), ::testing::IsEmpty());
  // The text itself holds D:\\Steam with two backslashes, which are read as one. The separator
  // between key and value may be spaces or tabs.
  EXPECT_EQ(steamLibraryFolders("\"0\" { \"path\" \"/a\" } \"1\" { \"path\"\t\t\"D:\\\\Steam\" }"),
            (std::vector<stdfs::path>{"/a", "D:\\Steam"}));
  // A value whose closing quote is missing is dropped whole, not returned as far as it goes.
  EXPECT_THAT(steamLibraryFolders("\"path\" \"unterminated"), ::testing::IsEmpty());
  // Spaces around an entry are trimmed and blank entries dropped, while the space within "/b c"
  // stays.
  EXPECT_EQ(splitFolderList(" /a ; ;/b c;"), (std::vector<stdfs::path>{"/a", "/b c"}));
}

// A prefix made and written by Wine itself, as real players' prefixes are.
TEST(GameDiscovery, PrefixWrittenByWineRegAdd) {
  if (std::system("command -v wine >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "wine is not installed here";
  test::TempDir dir;
  const stdfs::path prefix = dir / "wine-made";
  // Assignments before a command hold for that command only, so this text is put before both
  // commands below. Disabling mscoree and mshtml keeps Wine from offering to install Mono and
  // Gecko while it creates the prefix.
  const std::string env =
      "WINEPREFIX='" + prefix.string() + "' WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= ";
  // Wine's server keeps the registry in memory and writes it out later. wineserver -w waits until
  // the server has ended, so that system.reg holds the key when the search reads it.
  const std::string add =
      env +
      "wine reg add 'HKLM\\Software\\EA SPORTS\\FIFA 2004' /v 'Install Dir' /t REG_SZ "
      "/d 'C:\\Games\\FIFA 2004' /f >/dev/null 2>&1 && " +
      env + "wineserver -w";
  ASSERT_EQ(std::system(add.c_str()), 0) << add;
  const stdfs::path game = prefix / "drive_c" / "Games" / "FIFA 2004";
  // reg add records the folder's name but does not create it, so the folder and its program are
  // made by hand.
  stdfs::create_directories(game);
  std::ofstream(game / "fifa2004.exe") << "MZ";
  // This home is never created, so winePrefix is the one place that leads to the game.
  PrefixPlaces places = PrefixPlaces::underHome(dir / "home");
  places.winePrefix = prefix;
  const GameSearch search = findGame(FifaQuery(places));
  EXPECT_EQ(search.gameDir, game);
  std::cout << "prefix written by wine reg add -> found: "
            << (search.gameDir == game ? "yes" : "no") << '\n';
}

}  // namespace
}  // namespace tw
