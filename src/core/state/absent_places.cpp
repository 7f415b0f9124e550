/*
 * Keeps a list of files and folders, named relative to the game's folder, in a text file next to
 * the backup. Saving writes a header line, the entries and a closing "end"; loading accepts
 * nothing but that complete form. No list file and an empty list mean the same, so saving an empty
 * list removes the file.
 */
#include "core/state/absent_places.h"

#include <string_view>

namespace tw {

namespace {

constexpr std::string_view kMagic = "turfwright-absent 1";

// Accepts only names that stay below the folder they are joined to: "a/../b", "a//b" and "/a" are
// refused. Control characters are refused too, as a line break would split an entry of the list.
bool safeRelative(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  size_t start = 0;
  // "<=" lets the loop see the empty part after a trailing slash: for "a/" start reaches 2, the
  // size, and the name is refused.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\\') return false;
  return true;
}

}  // namespace

fs::Path absentListPath(const App& app) {
  fs::Path path = app.paths.BackupPath;
  path += ".absent";
  return path;
}

// Compares the paths as text, without looking at the disk. A path outside the game's folder starts
// with ".." and the folder itself gives ".", so both yield nullopt.
std::optional<std::string> gameRelativeName(const App& app, const fs::Path& path) {
  const fs::Path rel = path.lexically_relative(app.paths.GamePath);
  std::string name = rel.generic_string();
  if (rel.empty() || !safeRelative(name)) return std::nullopt;
  return name;
}

std::optional<AbsentPlaces> loadAbsentPlaces(const App& app) {
  const fs::Path path = absentListPath(app);
  if (!fs::fileExists(path)) return AbsentPlaces{};
  auto bytes = fs::readFile(path);
  if (!bytes) return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  AbsentPlaces places;
  bool first = true, ended = false;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    // Refuses a last line without its line break and anything after "end".
    if (nl == std::string_view::npos || ended) return std::nullopt;
    const std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl + 1);
    if (first) {
      if (line != kMagic) return std::nullopt;
      first = false;
    } else if (line == "end") {
      ended = true;
    } else if (line.rfind("file=", 0) == 0 && safeRelative(line.substr(5))) {
      places.files.emplace_back(line.substr(5));
    } else if (line.rfind("folder=", 0) == 0 && safeRelative(line.substr(7))) {
      places.folders.emplace_back(line.substr(7));
    } else {
      return std::nullopt;
    }
  }
  // A list cut off between two lines, or an empty file, is caught here instead of passing as a
  // shorter list.
  if (!ended) return std::nullopt;
  return places;
}

// Names are written unchecked; a single one that safeRelative refuses makes loadAbsentPlaces
// reject the whole list.
bool saveAbsentPlaces(const App& app, const AbsentPlaces& places) {
  if (places.empty()) return removeAbsentList(app);
  std::string text(kMagic);
  text += '\n';
  for (const auto& f : places.folders) text += "folder=" + f + "\n";
  for (const auto& f : places.files) text += "file=" + f + "\n";
  text += "end\n";
  return fs::writeFileAtomic(absentListPath(app), Bytes(text.begin(), text.end())).ok();
}

bool removeAbsentList(const App& app) {
  const fs::Path path = absentListPath(app);
  if (!fs::fileExists(path)) return true;
  // False can also mean that the file is gone but its folder could not be flushed.
  return fs::removeFile(path) && fs::flushFolder(path.parent_path());
}

}  // namespace tw
