#pragma once
// The Wine prefixes a Linux player's Windows games live in: the one named by $WINEPREFIX, Wine's
// default ~/.wine, the game prefixes Lutris keeps, Bottles' bottles, Steam's Proton prefixes
// (compatdata/<app>/pfx in every Steam library) and the prefixes the user listed in the
// settings. Only folders that look like a prefix (they hold a system.reg) are returned.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tw {

enum class PrefixKind { WinePrefixVariable, DefaultWine, Lutris, Bottles, Proton, Settings };

// A short English name of the kind ("WINEPREFIX", "~/.wine", "Lutris", "Bottles",
// "Steam Proton", "settings"), for `status` and the search list of the windows.
std::string_view prefixKindName(PrefixKind kind);

struct WinePrefix {
  PrefixKind kind = PrefixKind::DefaultWine;
  std::filesystem::path path;
};

// Where the prefixes are looked for. fromEnvironment() reads HOME, WINEPREFIX, XDG_DATA_HOME and
// XDG_CONFIG_HOME; tests build their own.
struct PrefixPlaces {
  std::filesystem::path home;
  std::optional<std::filesystem::path> winePrefix;  // $WINEPREFIX
  std::filesystem::path dataHome;                   // $XDG_DATA_HOME, else home/.local/share
  std::filesystem::path configHome;                 // $XDG_CONFIG_HOME, else home/.config
  std::vector<std::filesystem::path> fromSettings;  // listed by the user

  static PrefixPlaces fromEnvironment();
  // Places under home only (the XDG folders at their defaults), no $WINEPREFIX.
  static PrefixPlaces underHome(const std::filesystem::path& home);
};

// Every prefix found, in the order above, each folder once (the first kind that names it wins).
std::vector<WinePrefix> knownWinePrefixes(const PrefixPlaces& places);

// Whether folder looks like a Wine prefix: it holds a system.reg.
bool isWinePrefix(const std::filesystem::path& folder);

// The prefix whose drive_c holds folder (the nearest ancestor named drive_c, in any case, whose
// parent is a prefix), or nullopt.
std::optional<std::filesystem::path> prefixHoldingFolder(const std::filesystem::path& folder);

// The "prefix:" values of a Lutris game configuration (YAML text), "~" expanded against home.
std::vector<std::filesystem::path> lutrisPrefixes(std::string_view yaml,
                                                  const std::filesystem::path& home);
// The library folders listed in Steam's libraryfolders.vdf ("path" "…").
std::vector<std::filesystem::path> steamLibraryFolders(std::string_view vdf);

// A settings text listing folders separated by ";" (empty parts skipped).
std::vector<std::filesystem::path> splitFolderList(std::string_view text);

}  // namespace tw
