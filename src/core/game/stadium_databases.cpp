/*
 * Puts a stadium's name and properties into database images, and tells whether an image holds them
 * already. Records kept in gameRecords come first, the stadium's plain fields second; names make
 * that choice per language code, properties on their own. Writing and checking must choose alike,
 * or a database just written would not be recognised.
 */
#include "core/game/stadium_databases.h"

#include "database/db_file.h"
#include "database/stadium_db.h"
#include "platform/game_path.h"

namespace tw {

namespace {

const GameDatabaseRecords::Name* ownName(const CStadiumEntry& stadium, std::string_view code) {
  return stadium.gameRecords ? stadium.gameRecords->name(code) : nullptr;
}

}  // namespace

bool putStadiumName(const CStadiumEntry& stadium, std::string_view code, Bytes& image) {
  if (const auto* own = ownName(stadium, code))
    return setStoredNameInImage(image, {own->textLength, own->body});
  return setNameInImage(image, stadium.Name);
}

bool writesStadiumProperties(const CStadiumEntry& stadium) {
  return stadium.HasExtended || (stadium.gameRecords && stadium.gameRecords->properties);
}

bool putStadiumProperties(const CStadiumEntry& stadium, Bytes& image) {
  if (stadium.gameRecords && stadium.gameRecords->properties)
    return setPropertyRecordInImage(image, *stadium.gameRecords->properties);
  if (!stadium.HasExtended) return false;
  return setPropertiesInImage(image, stadium.HomeTeamId, stadium.Capacity, stadium.yearbuilt);
}

bool writeStadiumToDatabases(const std::filesystem::path& gameFolder,
                             const CStadiumEntry& stadium) {
  // Kept, not returned at once: a language database that fails must not stop the main one from
  // being written.
  const bool result =
      updateLanguageDatabases(gameFolder, [&stadium](std::string_view code, Bytes& image) {
        return putStadiumName(stadium, code, image);
      });
  if (!writesStadiumProperties(stadium)) return result;
  auto main = resolveGamePath(gameFolder, kMainDbName);
  // result stands last because && stops at the first false; placed first, a failed name would skip
  // the main database.
  return main &&
         updateDatabaseFile(
             *main, [&stadium](Bytes& image) { return putStadiumProperties(stadium, image); }) &&
         result;
}

bool holdsStadiumName(const CStadiumEntry& stadium, std::string_view code, ByteSpan image) {
  if (const auto* own = ownName(stadium, code)) {
    auto stored = readStoredName(image);
    // Equal bodies with different text lengths do not match.
    return stored && stored->textLength == own->textLength && stored->body == own->body;
  }
  auto name = readStadiumName(image);
  return name && *name == stadium.Name;
}

// HasExtended is not looked at, so the answer has meaning only where writesStadiumProperties is
// true.
bool holdsStadiumProperties(const CStadiumEntry& stadium, ByteSpan image) {
  if (stadium.gameRecords && stadium.gameRecords->properties)
    return readPropertyRecord(image) == stadium.gameRecords->properties;
  auto props = readStadiumProperties(image);
  // Capacity comes before HomeTeamId here, the reverse of the setPropertiesInImage call.
  return props &&
         *props == StadiumProperties{stadium.Capacity, stadium.HomeTeamId, stadium.yearbuilt};
}

}  // namespace tw
