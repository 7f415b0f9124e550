#include <windows.h>
// windows.h first: the shell's headers need its types.
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include "platform/user_home.h"

namespace tw {

std::filesystem::path userHomeFolder() {
  return {};
}

std::filesystem::path localAppDataFolder() {
  PWSTR path = nullptr;
  std::filesystem::path out;
  if (SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &path) == S_OK && path)
    out = std::filesystem::path(path);
  CoTaskMemFree(path);  // also when the call failed, as its contract says
  return out;
}

}  // namespace tw
