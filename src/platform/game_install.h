#pragma once
// Where the game is installed. On Windows the registry value "Install Dir" of the edition's key
// under HKEY_LOCAL_MACHINE (CRegistry); elsewhere the same value as Wine keeps it in the prefix's
// system.reg, with its drive letter mapped through the prefix's dosdevices/ folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// The normalisation applied to the registry text: a trailing "\" is added, then a final ".\"
// is removed ("C:\Games\FIFA 2004\." and "C:\Games\FIFA 2004\.\" both give
// "C:\Games\FIFA 2004\"). Empty stays empty.
std::string normaliseInstallDir(std::string text);

// The text value `valueName` of the key `keyPath` (below HKEY_LOCAL_MACHINE, e.g.
// "SOFTWARE\EA SPORTS\FIFA 2004") in the contents of a Wine system.reg, also looked for under
// "SOFTWARE\Wow6432Node\...". Key and value names are matched without regard to case; the
// file's escapes are decoded and the text returned as UTF-8. nullopt when the file is not a
// Wine registry file or holds no such text value.
std::optional<std::string> readWineRegistryText(std::string_view systemReg,
                                                std::string_view keyPath,
                                                std::string_view valueName);

// The Wine prefix: $WINEPREFIX, else ~/.wine.
std::filesystem::path defaultWinePrefix();

// A Windows path ("C:\Games\FIFA 2004\") as a native path inside the Wine prefix: the drive is
// the folder prefix/dosdevices/<drive>: leads to (usually prefix/drive_c), the rest is matched
// without regard to case as Wine does.
// nullopt for a path without a drive letter, or a drive the prefix does not map.
std::optional<std::filesystem::path> winePathToNative(const std::filesystem::path& prefix,
                                                      std::string_view windowsPath);

// The game's install folder as a native path, or empty when the game is not installed.
// registryKey: the edition's GameRegistryKey. On Windows the registry is read; elsewhere
// system.reg of winePrefix.
std::filesystem::path GetGameInstallDir(
    std::string_view registryKey, const std::filesystem::path& winePrefix = defaultWinePrefix());

#ifdef _WIN32
// A value of the Windows registry. Only reading text values is needed.
class CRegistry {
 public:
  void* ClassKey = nullptr;  // HKEY; HKEY_LOCAL_MACHINE when left null
  std::string SectionKey;
  std::string ValueKey;
  std::string Default;
  unsigned long ValueType = 0;
  // The value as text (REG_SZ, REG_EXPAND_SZ expanded, REG_MULTI_SZ), or Default.
  std::string Value();
};
#endif

}  // namespace tw
