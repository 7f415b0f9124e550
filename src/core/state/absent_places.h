#pragma once
// Places a package adds to the game: loose files that did not exist before the installation and
// the folders created to hold them. The backup package cannot say "there was nothing here" (its
// format has no such entry; an empty data entry is an empty file), so the installation keeps this
// list beside it, <BackupPath>.absent, and the restore removes what it names instead of leaving
// an empty file or a folder of ours in the game.
//
// The list is saved before the backup package it belongs to and deleted after it, so a list on
// disk always covers the backup beside it; one left over from an earlier backup names places that
// the earlier restore already removed, and removing them again finds nothing.
#include <optional>
#include <string>
#include <vector>

#include "core/program/app.h"
#include "platform/file_io.h"

namespace tw {

struct AbsentPlaces {
  // Relative to the game folder, '/' separated, as the names were found on disk.
  std::vector<std::string> files;
  std::vector<std::string> folders;  // parents before the folders inside them
  bool empty() const { return files.empty() && folders.empty(); }
};

fs::Path absentListPath(const App& app);

// The list beside the backup; empty when there is none. nullopt when it exists but cannot be read
// or is not a whole list (a name climbing out of the game folder included).
std::optional<AbsentPlaces> loadAbsentPlaces(const App& app);
// Writes the list (written whole or not at all); an empty list removes the file.
[[nodiscard]] bool saveAbsentPlaces(const App& app, const AbsentPlaces& places);
[[nodiscard]] bool removeAbsentList(const App& app);

// A relative name of a place inside the game folder, or nullopt when path is not inside it or
// cannot be kept on one line.
std::optional<std::string> gameRelativeName(const App& app, const fs::Path& path);

}  // namespace tw
