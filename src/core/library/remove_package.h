#pragma once
// Pruning the library: a package leaves it for the system's trash, from where the user can put
// it back. The installed stadium stays, and so does the base package (the game's own stadium,
// which the library keeps exactly one of). Also the filter that finds packages by name and
// location, for the command line's list and the window's search field alike.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/program/app.h"
#include "packages/stadium_entry.h"
#include "platform/error.h"

namespace tw {

enum class RemoveResult {
  Removed,
  Current,      // the installed stadium
  BasePackage,  // the library's base package
  Busy,         // another program holds the library
  TrashFailed,  // the trash did not take it
};

struct RemoveOutcome {
  RemoveResult result = RemoveResult::TrashFailed;
  std::string text;  // what happened, in the program's language
};

// Moves a file into the system's trash: the platform's (trash.h) for the command line,
// Qt's for the window programs.
using TrashMover = std::function<Status(const std::filesystem::path& file)>;

// Moves entry's file to the trash unless it is the current stadium or the base package. The
// caller rescans the library afterwards.
RemoveOutcome removeFromLibrary(App& app, const CStadiumEntry& entry, const TrashMover& trash);

// Whether entry's name or location holds filter, without regard to the case of ASCII letters.
// An empty filter matches every entry.
bool matchesLibraryFilter(const CStadiumEntry& entry, std::string_view filter);

}  // namespace tw
