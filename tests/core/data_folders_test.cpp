// Where the library, the backups and the language files are: a given folder, beside a program
// with the portable marker, or the per-user folders of an installed program.
#include "core/data_folders.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace tw {
namespace {

namespace stdfs = std::filesystem;

TEST(DataFolders, GivenPortableAndInstalled) {
  test::TempDir dir;
  const stdfs::path prefix = dir / "usr";
  const stdfs::path bin = prefix / "bin";
  stdfs::create_directories(bin);
  stdfs::create_directories(prefix / "share" / "turfwright" / "Locale");
  UserFolders user{dir / "home" / ".local" / "share", dir / "home" / ".local" / "state"};

  // Installed: no marker beside the program.
  DataFolders installed = resolveDataFolders(kTcmEdition, std::nullopt, bin, user);
  EXPECT_EQ(installed.mode, DataMode::Installed);
  EXPECT_EQ(installed.appPath, user.dataHome / "turfwright" / "tcm");
  EXPECT_EQ(installed.backupFolder, user.stateHome / "turfwright" / "tcm");
  EXPECT_EQ(installed.localeFolder, prefix / "share" / "turfwright" / "Locale");
  EXPECT_NE(resolveDataFolders(kFifaEdition, std::nullopt, bin, user).appPath, installed.appPath);

  // Portable: the marker keeps everything beside the program.
  std::ofstream(bin / "portable");
  DataFolders portable = resolveDataFolders(kTcmEdition, std::nullopt, bin, user);
  EXPECT_EQ(portable.mode, DataMode::Portable);
  EXPECT_EQ(portable.appPath, bin);
  EXPECT_EQ(portable.backupFolder, bin);
  EXPECT_EQ(portable.localeFolder, bin / "Locale");

  // Given: that folder, with the program's language files when it has none of its own.
  stdfs::remove(bin / "portable");
  DataFolders given = resolveDataFolders(kTcmEdition, dir / "app", bin, user);
  EXPECT_EQ(given.mode, DataMode::Given);
  EXPECT_EQ(given.appPath, dir / "app");
  EXPECT_EQ(given.backupFolder, dir / "app");
  EXPECT_EQ(given.localeFolder, prefix / "share" / "turfwright" / "Locale");
  stdfs::create_directories(dir / "app" / "Locale");
  EXPECT_EQ(resolveDataFolders(kTcmEdition, dir / "app", bin, user).localeFolder,
            dir / "app" / "Locale");

  // Without per-user folders (no HOME) there is nowhere else: beside the program.
  EXPECT_EQ(resolveDataFolders(kTcmEdition, std::nullopt, bin, UserFolders{}).mode,
            DataMode::Portable);
}

}  // namespace
}  // namespace tw
