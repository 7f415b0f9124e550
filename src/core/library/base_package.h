#pragma once
// The package of the game's own stadium, made from the game itself when the library has none: a
// player's library starts empty, and no package of the game's own stadium comes with the game.
// It holds what the game's databases hold now (made only while nothing of ours is installed, so
// that is the game's own): the name and properties, and each database's record byte for byte
// (GameDatabaseRecords); an empty script and UniqueD1 0. It is an ordinary package: every reader
// of the format reads it, passing over the records it does not know.
#include <filesystem>
#include <optional>

#include "core/program/app.h"
#include "packages/stadium_entry.h"

namespace tw {

struct GameOwnStadium {
  StadiumEntryRef record;            // null when a database cannot be read
  std::filesystem::path unreadable;  // then: the database that cannot be read
};

// The record of the game's own stadium as its databases hold it now. Its Name is the English
// database's name (else the first language's that is valid text).
GameOwnStadium readGameOwnStadium(const App& app);

// Writes record into the library under a name no package has (beside it and renamed into
// place) and adds it to app.library.Stadiums in its place by name. The file written, or
// nullopt (nothing was written).
std::optional<std::filesystem::path> saveIntoLibrary(App& app, const StadiumEntryRef& record);

}  // namespace tw
