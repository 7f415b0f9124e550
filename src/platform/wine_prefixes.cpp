/*
 * Finds the Wine prefixes on a machine by looking where Wine, Lutris, Bottles and Steam keep them,
 * plus folders given in the settings. The places to look come in as a PrefixPlaces, built from the
 * environment or from a home folder. Small text scanners pull folder names out of the launchers'
 * configuration files, and each candidate passes through one list that drops non-prefixes and
 * duplicates. The order of the search therefore decides which kind a prefix found twice is given.
 */
#include "platform/wine_prefixes.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <system_error>

#include "platform/file_io.h"
#include "platform/text_case.h"

namespace tw {

namespace {

namespace stdfs = std::filesystem;

std::optional<stdfs::path> environmentPath(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  stdfs::path p(v);
  // The XDG rules ignore a relative value; so does Wine for WINEPREFIX.
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

// Besides blanks this drops a carriage return, so lines from files with CRLF endings compare and
// convert like others.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// A missing, oversized (above 4 MiB) or unreadable file gives empty text, in which the scanners
// find nothing, so callers need no error path of their own.
std::string readText(const stdfs::path& file) {
  // Configuration files are small; a huge one is not a configuration file.
  constexpr uint64_t kMaxConfig = 4u << 20;
  std::error_code ec;
  const auto size = stdfs::file_size(file, ec);
  if (ec || size > kMaxConfig) return {};
  auto data = fs::readFile(file);
  if (!data) return {};
  return std::string(reinterpret_cast<const char*>(data->data()), data->size());
}

// The sub-folders of folder, sorted so the order does not depend on the file system.
std::vector<stdfs::path> subFolders(const stdfs::path& folder) {
  std::vector<stdfs::path> out;
  std::error_code ec;
  // A folder that cannot be opened gives an empty list, and an error midway keeps the entries
  // found so far. The type check has its own error code so that one bad entry is skipped without
  // ending the loop.
  for (stdfs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (it->is_directory(typeEc)) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<stdfs::path> filesEndingIn(const stdfs::path& folder, std::string_view ending) {
  std::vector<stdfs::path> out;
  std::error_code ec;
  for (stdfs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code typeEc;
    // The name must be longer than the ending, so a file called just ".yml" does not match.
    if (name.size() > ending.size() &&
        name.compare(name.size() - ending.size(), ending.size(), ending) == 0 &&
        it->is_regular_file(typeEc))
      out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Only "~" and "~/..." are expanded: with home /home/u, "~/Games/a" becomes /home/u/Games/a, while
// "~bob/a" stays as written.
stdfs::path expandHome(std::string_view text, const stdfs::path& home) {
  if (text == "~") return home;
  if (text.size() >= 2 && text[0] == '~' && text[1] == '/')
    return home / std::string(text.substr(2));
  return stdfs::path(std::string(text));
}

// Collects prefixes in the order they are added, each folder once. A later add of the same folder
// is ignored, so the first kind stays.
class PrefixList {
 public:
  void add(PrefixKind kind, const stdfs::path& folder) {
    if (folder.empty() || !isWinePrefix(folder)) return;
    std::error_code ec;
    // Resolving symbolic links makes two routes to one folder share a key. The key serves only for
    // comparison; the stored path keeps the spelling it was found under.
    stdfs::path key = stdfs::weakly_canonical(folder, ec);
    if (ec) key = folder.lexically_normal();
    if (!seen_.insert(key.string()).second) return;
    prefixes_.push_back({kind, folder.lexically_normal()});
  }
  // Moves the result out, so this is the last call made on a list.
  std::vector<WinePrefix> take() { return std::move(prefixes_); }

 private:
  std::set<std::string> seen_;
  std::vector<WinePrefix> prefixes_;
};

}  // namespace

std::string_view prefixKindName(PrefixKind kind) {
  switch (kind) {
    case PrefixKind::WinePrefixVariable:
      return "WINEPREFIX";
    case PrefixKind::DefaultWine:
      return "~/.wine";
    case PrefixKind::Lutris:
      return "Lutris";
    case PrefixKind::Bottles:
      return "Bottles";
    case PrefixKind::Proton:
      return "Steam Proton";
    case PrefixKind::Settings:
      return "settings";
  }
  // Reached only by a value outside the enumerators handled above.
  return "?";
}

PrefixPlaces PrefixPlaces::underHome(const stdfs::path& home) {
  PrefixPlaces places;
  places.home = home;
  places.dataHome = home / ".local" / "share";
  places.configHome = home / ".config";
  return places;
}

PrefixPlaces PrefixPlaces::fromEnvironment() {
  PrefixPlaces places = underHome(environmentPath("HOME").value_or(stdfs::path()));
  places.winePrefix = environmentPath("WINEPREFIX");
  if (auto v = environmentPath("XDG_DATA_HOME")) places.dataHome = *v;
  if (auto v = environmentPath("XDG_CONFIG_HOME")) places.configHome = *v;
  // Without a home folder the defaults are relative (".local/share") and would be searched under
  // the current folder. They are emptied here, while absolute values from the XDG variables stay.
  if (places.home.empty()) {
    places.dataHome = places.dataHome.is_absolute() ? places.dataHome : stdfs::path();
    places.configHome = places.configHome.is_absolute() ? places.configHome : stdfs::path();
  }
  return places;
}

// Wine keeps the machine part of its registry in system.reg at the top of a prefix, so that file
// is the mark of one.
bool isWinePrefix(const stdfs::path& folder) {
  return !folder.empty() && fs::fileExists(folder / "system.reg") &&
         !fs::isFolder(folder / "system.reg");
}

std::optional<stdfs::path> prefixHoldingFolder(const stdfs::path& folder) {
  std::error_code ec;
  stdfs::path at = stdfs::absolute(folder, ec).lexically_normal();
  if (ec) return std::nullopt;
  // Climbs from the folder towards the root, which has no relative path and ends the loop. For
  // /p/drive_c/Games/T the climb stops at drive_c and gives /p, provided /p holds system.reg; a
  // drive_c without it is passed and the climb goes on.
  while (at.has_relative_path()) {
    if (equalsIgnoringCase(at.filename().string(), "drive_c") && isWinePrefix(at.parent_path()))
      return at.parent_path();
    at = at.parent_path();
  }
  return std::nullopt;
}

// Scans line by line instead of parsing YAML: each line that starts with "prefix:" after its
// indentation counts, at whatever depth it stands. The line `  prefix: "~/Games/a"` gives Games/a
// under home.
std::vector<stdfs::path> lutrisPrefixes(std::string_view yaml, const stdfs::path& home) {
  std::vector<stdfs::path> out;
  size_t start = 0;
  while (start < yaml.size()) {
    size_t end = yaml.find('\n', start);
    if (end == std::string_view::npos) end = yaml.size();
    std::string_view line = trim(yaml.substr(start, end - start));
    start = end + 1;
    constexpr std::string_view kKey = "prefix:";
    if (line.substr(0, kKey.size()) != kKey) continue;
    std::string_view value = trim(line.substr(kKey.size()));
    // Quotes are removed only as a matching pair; the length check keeps a lone quote from
    // counting as both ends.
    if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    if (!value.empty()) out.push_back(expandHome(value, home));
  }
  return out;
}

// Looks for each quoted key "path" and takes the next quoted text as its value, without following
// the nesting of the file.
std::vector<stdfs::path> steamLibraryFolders(std::string_view vdf) {
  std::vector<stdfs::path> out;
  size_t pos = 0;
  constexpr std::string_view kKey = "\"path\"";
  while ((pos = vdf.find(kKey, pos)) != std::string_view::npos) {
    pos += kKey.size();
    size_t open = vdf.find('"', pos);
    if (open == std::string_view::npos) break;
    std::string value;
    size_t i = open + 1;
    for (; i < vdf.size() && vdf[i] != '"' && vdf[i] != '\n'; ++i) {
      // The escaped character is taken here, so an escaped quote does not end the value in the
      // loop's test.
      if (vdf[i] == '\\' && i + 1 < vdf.size()) ++i;  // "\\" stands for one backslash
      value += vdf[i];
    }
    // A value cut off by a line end or the end of the text stops the scan; the folders read before
    // it are still returned.
    if (i >= vdf.size() || vdf[i] != '"') break;
    // The search resumes behind the closing quote, so the value just read is not scanned again for
    // the key.
    pos = i + 1;
    if (!value.empty()) out.emplace_back(value);
  }
  return out;
}

std::vector<stdfs::path> splitFolderList(std::string_view text) {
  std::vector<stdfs::path> out;
  size_t start = 0;
  // A start equal to the size is still allowed and yields an empty last part, which is dropped
  // like other blank ones: "/a; ;/b;" gives /a and /b.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = trim(text.substr(start, end - start));
    if (!part.empty()) out.emplace_back(std::string(part));
    start = end + 1;
  }
  return out;
}

std::vector<WinePrefix> knownWinePrefixes(const PrefixPlaces& places) {
  PrefixList list;
  // The explicitly chosen prefix goes first, so it keeps this kind even when it is also the
  // default or belongs to a launcher.
  if (places.winePrefix) list.add(PrefixKind::WinePrefixVariable, *places.winePrefix);
  if (!places.home.empty()) list.add(PrefixKind::DefaultWine, places.home / ".wine");

  // Lutris: each game's configuration names its prefix; games installed with the defaults live
  // in ~/Games/<game>, which then is the prefix.
  for (const stdfs::path& root : {places.configHome, places.dataHome}) {
    if (root.empty()) continue;
    for (const stdfs::path& config : filesEndingIn(root / "lutris" / "games", ".yml"))
      for (const stdfs::path& prefix : lutrisPrefixes(readText(config), places.home))
        list.add(PrefixKind::Lutris, prefix);
  }
  // Every folder in Games is offered, whether or not Lutris made it; add() keeps just those that
  // are prefixes.
  if (!places.home.empty())
    for (const stdfs::path& game : subFolders(places.home / "Games"))
      list.add(PrefixKind::Lutris, game);

  // Bottles: every bottle is a prefix; native and Flatpak installations.
  std::vector<stdfs::path> bottleRoots;
  if (!places.dataHome.empty()) bottleRoots.push_back(places.dataHome / "bottles" / "bottles");
  if (!places.home.empty())
    bottleRoots.push_back(places.home / ".var" / "app" / "com.usebottles.bottles" / "data" /
                          "bottles" / "bottles");
  for (const stdfs::path& root : bottleRoots)
    for (const stdfs::path& bottle : subFolders(root)) list.add(PrefixKind::Bottles, bottle);

  // Steam: compatdata/<app id>/pfx in the main library and in every library it lists.
  std::vector<stdfs::path> steamRoots;
  // These roots may lead to the same installation through links. They are not compared here,
  // because add() recognises the repeated prefixes.
  if (!places.dataHome.empty()) steamRoots.push_back(places.dataHome / "Steam");
  if (!places.home.empty()) {
    steamRoots.push_back(places.home / ".steam" / "steam");
    steamRoots.push_back(places.home / ".steam" / "root");
    steamRoots.push_back(places.home / ".var" / "app" / "com.valvesoftware.Steam" / ".local" /
                         "share" / "Steam");
  }
  std::vector<stdfs::path> libraries;
  for (const stdfs::path& root : steamRoots) {
    // The root itself is a library even when its list is missing or unreadable.
    libraries.push_back(root);
    for (const stdfs::path& lib :
         steamLibraryFolders(readText(root / "steamapps" / "libraryfolders.vdf")))
      libraries.push_back(lib);
  }
  // A library may be gone or on an unmounted drive; subFolders then returns nothing and the loop
  // moves on.
  for (const stdfs::path& lib : libraries)
    for (const stdfs::path& app : subFolders(lib / "steamapps" / "compatdata"))
      list.add(PrefixKind::Proton, app / "pfx");

  // Coming last, a folder from the settings shows up under this kind only if no earlier search
  // found it.
  for (const stdfs::path& prefix : places.fromSettings)
    list.add(PrefixKind::Settings, expandHome(prefix.string(), places.home));
  return list.take();
}

}  // namespace tw
