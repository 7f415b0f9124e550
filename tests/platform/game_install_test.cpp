/*
 * Checks the way from a registry entry to a game folder in three stages: tidying an install path,
 * reading a text value out of Wine's system.reg, and turning its Windows path into a folder of the
 * prefix. The first two work on strings in memory; the last builds a small prefix on disk, as it
 * needs the dosdevices link.
 */
#include "platform/game_install.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace tw {
namespace {

TEST(NormaliseInstallDir, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"C:\\Games\\FIFA 2004", "C:\\Games\\FIFA 2004\\"},
      {"C:\\Games\\FIFA 2004\\", "C:\\Games\\FIFA 2004\\"},
      {"C:\\Games\\FIFA 2004\\.\\", "C:\\Games\\FIFA 2004\\"},
      {"C:\\Games\\FIFA 2004\\.", "C:\\Games\\FIFA 2004\\"},
      {"E:\\", "E:\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(normaliseInstallDir(c.in), c.out) << c.in;
}

constexpr const char* kFifaKey = "SOFTWARE\\EA SPORTS\\FIFA 2004";
constexpr const char* kTcmKey = "SOFTWARE\\EA SPORTS\\Total Club Manager 2004";

// Differs on purpose from what is asked for: "EA Sports" and "install dir" in other case, one key
// only under Wow6432Node, and one value with a str(2) type before its text.
const char* kSystemReg =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\Machine\n"
    "\n"
    "#arch=win64\n"
    "\n"
    "[Software\\\\EA Sports\\\\FIFA 2004] 1700000000\n"
    "#time=1d9a\n"
    "\"Version\"=dword:00000001\n"
    "\"install dir\"=\"C:\\\\Games\\\\FIFA \\\"2004\\\"\\\\M\\xfc\\x6cler\\x0020ab\"\n"
    "\n"
    "[Software\\\\Wow6432Node\\\\EA SPORTS\\\\Total Club Manager 2004] 1700000000\n"
    "\"Install Dir\"=str(2):\"D:\\\\TCM\\\\\"\n"
    "\n"
    "[Software\\\\EA SPORTS\\\\Other] 1700000000\n"
    "\"Install Dir\"=\"C:\\\\Other\"\n";

TEST(WineRegistry, ReadsEscapedTextsPlainAndUnderWow6432Node) {
  // \x sequences take up to four hexadecimal digits: \xfc is u-umlaut, \x6cler is "l" + "er".
  EXPECT_EQ(readWineRegistryText(kSystemReg, kFifaKey, "Install Dir"),
            "C:\\Games\\FIFA \"2004\"\\M\xC3\xBC"
            "ller ab");
  EXPECT_EQ(readWineRegistryText(kSystemReg, kTcmKey, "Install Dir"), "D:\\TCM\\");
}

TEST(WineRegistry, MissingKeyOrValueOrNotARegistryFile) {
  EXPECT_EQ(readWineRegistryText(kSystemReg, "SOFTWARE\\EA SPORTS\\FIFA 2005", "Install Dir"),
            std::nullopt);
  EXPECT_EQ(readWineRegistryText(kSystemReg, kFifaKey, "Uninstall Dir"), std::nullopt);
  EXPECT_EQ(readWineRegistryText(kSystemReg, kFifaKey, "Version"), std::nullopt);  // not text
  EXPECT_EQ(readWineRegistryText("", kFifaKey, "Install Dir"), std::nullopt);
  // The length is given because the literal contains zero bytes, at which the string would
  // otherwise end.
  EXPECT_EQ(readWineRegistryText(std::string("\x89PNG\r\n\x1a\n\0\0[Software", 18), kFifaKey,
                                 "Install Dir"),
            std::nullopt);
  // Cut off in the middle of a value: no value, no crash.
  std::string cut(kSystemReg);
  // Ends the text inside the quoted value, then makes its last character a backslash, so an escape
  // begins with nothing after it.
  cut.resize(cut.find("ler"));
  cut.back() = '\\';
  EXPECT_EQ(readWineRegistryText(cut, kFifaKey, "Install Dir"), std::nullopt);
}

TEST(WineRegistry, GetGameInstallDirMapsTheDriveThroughDosdevices) {
#ifdef _WIN32
  GTEST_SKIP() << "Wine prefixes are searched on Linux only";
#endif
  test::TempDir prefix;
  std::filesystem::create_directories(prefix / "drive_c" / "games" / "fifa 2004");
  std::filesystem::create_directories(prefix / "dosdevices");
  // Relative to dosdevices, so it leads to the prefix's own drive_c.
  std::filesystem::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
  std::ofstream(prefix / "system.reg", std::ios::binary)
      << "WINE REGISTRY Version 2\n[Software\\\\EA SPORTS\\\\FIFA 2004] 1\n"
         "\"Install Dir\"=\"C:\\\\Games\\\\FIFA 2004\\\\.\"\n"
         "[Software\\\\EA SPORTS\\\\Total Club Manager 2004] 1\n"
         "\"Install Dir\"=\"Q:\\\\TCM\"\n";
  // The registry says Games\FIFA 2004\. while the disk has games/fifa 2004: the result carries the
  // names on disk, without the last ".", and with the drive's link resolved.
  EXPECT_EQ(GetGameInstallDir(kFifaKey, prefix.path()),
            std::filesystem::canonical(prefix / "drive_c") / "games" / "fifa 2004");
  EXPECT_EQ(GetGameInstallDir(kTcmKey, prefix.path()), std::filesystem::path());  // unmapped drive

  // Opening for writing empties the file first, so nothing of the valid registry remains. This and
  // the prefix that does not exist both give an empty path.
  std::ofstream(prefix / "system.reg", std::ios::binary) << "not a registry\n";
  EXPECT_EQ(GetGameInstallDir(kFifaKey, prefix.path()), std::filesystem::path());
  EXPECT_EQ(GetGameInstallDir(kFifaKey, prefix / "nowhere"), std::filesystem::path());
}

}  // namespace
}  // namespace tw
