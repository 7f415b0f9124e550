/*
 * Works out where the library, the backups and the language files are, and which of three modes
 * led there. The per-user folders are gathered first, from the environment or, on Windows, from
 * the system; resolveDataFolders then combines them with the program's folder and an optional
 * given folder. The given folder wins over everything, the portable case comes next, and the
 * installed case is what remains.
 */
#include "core/program/data_folders.h"

#include <cstdlib>
#include <system_error>

#include "platform/absolute_path.h"
#include "platform/file_io.h"
#include "platform/user_home.h"

#ifndef TW_INSTALLED_DATA_RELATIVE
// Used only when the build sets no path of its own. Being relative, it keeps working when the
// whole install tree is moved.
#define TW_INSTALLED_DATA_RELATIVE "../share/turfwright"
#endif

namespace tw {

namespace {

namespace stdfs = std::filesystem;

// Unset, empty and relative values all give nullopt, so the caller's value_or puts the default in
// their place.
std::optional<stdfs::path> absoluteEnvironment(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  stdfs::path p(v);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

}  // namespace

std::string_view dataModeName(DataMode mode) {
  switch (mode) {
    case DataMode::Given:
      return "given";
    case DataMode::Portable:
      return "portable";
    case DataMode::Installed:
      return "installed";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

stdfs::path installedDataFolder(const stdfs::path& programFolder) {
  // From /usr/bin the default gives /usr/share/turfwright. The ".." is resolved in the text alone:
  // the path need not exist, and symbolic links are not followed.
  return (programFolder / TW_INSTALLED_DATA_RELATIVE).lexically_normal();
}

UserFolders UserFolders::fromEnvironment() {
  UserFolders user;
#ifdef _WIN32
  // Windows sets neither HOME nor XDG_*: the library, the backups and the logs go to the user's
  // local application data folder, as the system names it.
  user.dataHome = localAppDataFolder();
  user.stateHome = user.dataHome;
  return user;
#endif
  const stdfs::path home = userHomeFolder();
  // Without a home folder the result stays empty instead of becoming the relative path
  // .local/share; resolveDataFolders takes an empty folder as a reason for portable mode.
  user.dataHome = absoluteEnvironment("XDG_DATA_HOME")
                      .value_or(home.empty() ? stdfs::path() : home / ".local" / "share");
  user.stateHome = absoluteEnvironment("XDG_STATE_HOME")
                       .value_or(home.empty() ? stdfs::path() : home / ".local" / "state");
  return user;
}

DataFolders resolveDataFolders(const EditionProfile& edition,
                               const std::optional<stdfs::path>& appDir,
                               const stdfs::path& programFolder, const UserFolders& user) {
  DataFolders folders;
  const std::string editionFolder(edition.Name);
#ifdef _WIN32
  // The installer puts the language files beside the program; %LOCALAPPDATA%\Turfwright\<edition>.
  const stdfs::path shipped = programFolder / "Locale";
  const std::string appFolder = "Turfwright";
#else
  const stdfs::path shipped = installedDataFolder(programFolder) / "Locale";
  const std::string appFolder = "turfwright";
#endif
  if (appDir) {
    folders.mode = DataMode::Given;
    folders.appPath = absoluteNormal(*appDir);
    folders.backupFolder = folders.appPath;
    // A given folder without language files of its own uses the program's.
    folders.localeFolder = folders.appPath / "Locale";
    // Tried in order: the given folder, Locale beside the program, the shipped folder. When none
    // exists, the path in the given folder stays, so localeFolder may name a folder that is not
    // there.
    if (!fs::isFolder(folders.localeFolder)) {
      if (!programFolder.empty() && fs::isFolder(programFolder / "Locale"))
        folders.localeFolder = programFolder / "Locale";
      else if (!programFolder.empty() && fs::isFolder(shipped))
        folders.localeFolder = shipped;
    }
    return folders;
  }
  // One of these conditions is enough. With an empty per-user folder, the installed paths below
  // would turn relative and depend on the working directory.
  if (programFolder.empty() || fs::fileExists(programFolder / std::string(kPortableMarker)) ||
      user.dataHome.empty() || user.stateHome.empty()) {
    folders.mode = DataMode::Portable;
    folders.appPath = absoluteNormal(programFolder);
    folders.backupFolder = folders.appPath;
    folders.localeFolder = folders.appPath / "Locale";
    return folders;
  }
  folders.mode = DataMode::Installed;
  folders.appPath = user.dataHome / appFolder / editionFolder;
  folders.backupFolder = user.stateHome / appFolder / editionFolder;
  folders.localeFolder = shipped;
  return folders;
}

}  // namespace tw
