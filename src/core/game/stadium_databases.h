#pragma once
// What a stadium puts into the game's databases: its name into every language database and its
// properties into the main one. An ordinary package gives one name for all twelve languages; a
// base package made from the game (GameDatabaseRecords) gives back each language's own record
// and the property record exactly as the game held them, so putting the game's own stadium back
// leaves every database byte-identical to what it was.
#include <filesystem>
#include <string_view>

#include "packages/stadium_entry.h"
#include "platform/byte_reader.h"

namespace tw {

// The change the stadium makes to the image of the language database of code; false (image
// unchanged) when the image holds no record that can be changed.
bool putStadiumName(const CStadiumEntry& stadium, std::string_view code, Bytes& image);
// Whether the stadium writes the main database at all (it carries properties), and the change.
bool writesStadiumProperties(const CStadiumEntry& stadium);
bool putStadiumProperties(const CStadiumEntry& stadium, Bytes& image);

// Both changes made to the databases below gameFolder: the twelve language databases are all
// attempted (together, sharing their folder's flush), then the main one when the stadium writes
// it. True when every file was written.
bool writeStadiumToDatabases(const std::filesystem::path& gameFolder, const CStadiumEntry& stadium);

// Whether an image holds what the stadium puts there.
bool holdsStadiumName(const CStadiumEntry& stadium, std::string_view code, ByteSpan image);
bool holdsStadiumProperties(const CStadiumEntry& stadium, ByteSpan image);

}  // namespace tw
