#include "platform/game_path.h"

#include <cerrno>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/folder_entry.h"
#include "platform/path_text.h"
#include "platform/text_case.h"

namespace tw {

namespace {

// The entry of dir that equals component without regard to case, spelt as on the disk; an exact
// match wins over a case-folded one, so two files differing only in case stay reachable. The
// system is asked first: on Windows it matches without regard to case itself and gives the stored
// spelling back, on POSIX it finds the exact name. unreadable is set when dir is there but cannot
// be looked into (an error of the disk): the name may exist under another case, so it must not be
// taken as absent (that would create a second file beside it).
std::optional<fs::FolderEntry> findEntry(const std::filesystem::path& dir,
                                         const std::string& component,
                                         std::optional<Error>& unreadable) {
  unreadable.reset();
  if (auto entry = fs::lookUpEntry(dir, component)) return entry;
  fs::FolderListing listing = fs::listFolder(dir);
  if (!listing.listed && !listing.missing) unreadable = std::move(listing.error);
  for (const std::string& name : listing.names)
    if (equalsIgnoringCase(name, component)) {
      if (auto entry = fs::lookUpEntry(dir, name)) return entry;
      // Listed but gone or unreachable a moment later.
      unreadable = Error{"list", dir / pathFromUtf8(name), EIO};
      return std::nullopt;
    }
  return std::nullopt;
}

// Whether path, with every link followed, lies inside folder (given as its final path).
bool staysInside(const std::filesystem::path& path, const std::filesystem::path& finalFolder) {
  const auto target = fs::finalPath(path);
  if (!target) return false;  // dangling or looping: following it could create a file anywhere
  const auto rel = target->lexically_relative(finalFolder);
  return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

std::optional<std::vector<std::string>> gameNameComponents(std::string_view relativeName) {
  if (relativeName.empty() || relativeName.find('\0') != std::string_view::npos)
    return std::nullopt;
  if (relativeName.front() == '\\' || relativeName.front() == '/') return std::nullopt;
  if (relativeName.size() >= 2 && relativeName[1] == ':') return std::nullopt;

  std::vector<std::string> parts;
  std::string current;
  auto flush = [&]() -> bool {
    if (current.empty() || current == ".") {
    } else if (current == "..") {
      if (parts.empty()) return false;  // climbs out of the folder
      parts.pop_back();
    } else {
      parts.push_back(current);
    }
    current.clear();
    return true;
  };
  for (char c : relativeName) {
    if (c == '\\' || c == '/') {
      if (!flush()) return std::nullopt;
    } else {
      current += c;
    }
  }
  if (!flush() || parts.empty()) return std::nullopt;
  return parts;
}

std::optional<std::filesystem::path> resolveGamePath(const std::filesystem::path& folder,
                                                     std::string_view relativeName) {
  auto resolved = resolveGamePathChecked(folder, relativeName);
  return resolved ? std::move(*resolved) : std::nullopt;
}

Expected<std::optional<std::filesystem::path>> resolveGamePathChecked(
    const std::filesystem::path& folder, std::string_view relativeName) {
  auto components = gameNameComponents(relativeName);
  if (!components) return std::optional<std::filesystem::path>();
  const std::vector<std::string>& parts = *components;

  std::filesystem::path result = folder;
  std::optional<std::filesystem::path> finalFolder;  // worked out at the first link only
  bool matching = true;  // once a component is missing, the rest cannot exist either
  for (const std::string& part : parts) {
    if (matching) {
      std::optional<Error> unreadable;
      if (auto found = findEntry(result, part, unreadable)) {
        result /= pathFromUtf8(found->name);
        // A link beneath the folder is followed only when it leads back inside it.
        if (found->link) {
          if (!finalFolder) {
            finalFolder = fs::finalPath(folder);
            if (!finalFolder) return std::optional<std::filesystem::path>();
          }
          if (!staysInside(result, *finalFolder)) return std::optional<std::filesystem::path>();
        }
        continue;
      }
      if (unreadable) return *unreadable;
      matching = false;
    }
    result /= pathFromUtf8(part);
  }
  return std::optional<std::filesystem::path>(std::move(result));
}

}  // namespace tw
