// Where the library, the backups and the language files are: a given folder, beside a program
// with the portable marker, or the per-user folders of an installed program.
#include "core/program/data_folders.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include <fstream>
#include <optional>
#include <vector>

#include "platform/user_home.h"
#include "support/environment.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

namespace stdfs = std::filesystem;

TEST(DataFolders, GivenPortableAndInstalled) {
  test::TempDir dir;
  const stdfs::path prefix = dir / "usr";
  const stdfs::path bin = prefix / "bin";
  stdfs::create_directories(bin);
#ifdef _WIN32
  // The installer puts the language files beside the program.
  const stdfs::path shipped = bin / "Locale";
  const std::string appFolder = "Turfwright";
#else
  const stdfs::path shipped = prefix / "share" / "turfwright" / "Locale";
  const std::string appFolder = "turfwright";
#endif
  stdfs::create_directories(shipped);
  UserFolders user{dir / "home" / ".local" / "share", dir / "home" / ".local" / "state"};

  // Installed: no marker beside the program.
  DataFolders installed = resolveDataFolders(kTcmEdition, std::nullopt, bin, user);
  EXPECT_EQ(installed.mode, DataMode::Installed);
  EXPECT_EQ(installed.appPath, user.dataHome / appFolder / "tcm");
  EXPECT_EQ(installed.backupFolder, user.stateHome / appFolder / "tcm");
  EXPECT_EQ(installed.localeFolder, shipped);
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
  EXPECT_EQ(given.localeFolder, shipped);
  stdfs::create_directories(dir / "app" / "Locale");
  EXPECT_EQ(resolveDataFolders(kTcmEdition, dir / "app", bin, user).localeFolder,
            dir / "app" / "Locale");

  // Without per-user folders (no HOME) there is nowhere else: beside the program.
  EXPECT_EQ(resolveDataFolders(kTcmEdition, std::nullopt, bin, UserFolders{}).mode,
            DataMode::Portable);
}

#ifdef _WIN32
// Windows names no HOME or XDG_* folders: the local application data folder of the known-folder
// call holds library and states, so an installed program never writes beside itself.
TEST(DataFolders, OnWindowsTheLocalApplicationDataFolder) {
  const UserFolders user = UserFolders::fromEnvironment();
  ASSERT_FALSE(user.dataHome.empty());
  EXPECT_EQ(user.dataHome, localAppDataFolder());
  EXPECT_EQ(user.stateHome, user.dataHome);
  EXPECT_TRUE(stdfs::is_directory(user.dataHome)) << user.dataHome;
}
#else
// Without HOME the per-user folders are those of the passwd entry, not the working folder's.
TEST(DataFolders, WithoutHomeThePasswdEntrysFolders) {
  const char* names[] = {"HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"};
  std::vector<std::optional<std::string> > saved;
  for (const char* name : names) {
    const char* value = std::getenv(name);
    saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    test::unsetEnv(name);
  }
  const passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  const UserFolders user = UserFolders::fromEnvironment();
  EXPECT_EQ(user.dataHome, stdfs::path(entry->pw_dir) / ".local" / "share");
  EXPECT_EQ(user.stateHome, stdfs::path(entry->pw_dir) / ".local" / "state");
  for (size_t i = 0; i < saved.size(); ++i)
    if (saved[i]) test::setEnv(names[i], saved[i]->c_str());
}
#endif

}  // namespace
}  // namespace tw
