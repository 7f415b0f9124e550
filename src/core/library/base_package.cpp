/*
 * Builds a stadium record from the game's databases and stores such a record as a package.
 * readGameOwnStadium takes the names from each language's database, then the properties from the
 * main one, and gives up at the first it cannot read. saveIntoLibrary writes a record to a free
 * file name and then enters the same shared object in the list in memory.
 */
#include "core/library/base_package.h"

#include <algorithm>
#include <memory>

#include "core/library/library.h"
#include "database/stadium_db.h"
#include "packages/pkg_writer.h"
#include "platform/file_io.h"
#include "platform/game_path.h"

namespace tw {

namespace {

constexpr const char* kBasePackageFile = "game_own_stadium.sti";

// where is set on failure too, to the plain joined path if nothing was resolved, so the caller can
// name the database.
std::optional<Bytes> readDatabase(const App& app, std::string_view name,
                                  std::filesystem::path& where) {
  auto path = resolveGamePath(app.paths.GamePath, name);
  where = path ? *path : app.paths.GamePath / std::filesystem::path(std::string(name));
  return path ? fs::readFile(*path).take() : std::nullopt;
}

}  // namespace

GameOwnStadium readGameOwnStadium(const App& app) {
  GameOwnStadium out;
  auto records = std::make_shared<GameDatabaseRecords>();
  auto record = std::make_shared<CStadiumEntry>();
  std::optional<std::string> firstName;
  for (std::string_view code : LanguageCodes) {
    std::filesystem::path path;
    auto image = readDatabase(app, languageDbName(code), path);
    auto stored = image ? readStoredName(*image) : std::nullopt;
    if (!stored) {
      out.unreadable = path;
      return out;
    }
    auto name = readStadiumName(*image);
    // English replaces an earlier name; otherwise the first valid one stays. A name that is not
    // valid text is no failure, as its stored bytes are kept anyway.
    if (name && (code == "eng" || !firstName)) firstName = name;
    if (name && code == "eng") record->Name = *name;
    records->names.push_back({std::string(code), stored->textLength, std::move(stored->body)});
  }
  if (record->Name.empty() && firstName) record->Name = *firstName;

  std::filesystem::path mainPath;
  auto main = readDatabase(app, kMainDbName, mainPath);
  auto properties = main ? readStadiumProperties(*main) : std::nullopt;
  if (!properties) {
    out.unreadable = mainPath;
    return out;
  }
  records->properties = readPropertyRecord(*main);
  record->HasExtended = true;
  record->Capacity = properties->capacity;
  record->yearbuilt = properties->yearBuilt;
  record->HomeTeamId = properties->homeTeamId;
  record->UniqueD1 = 0;
  record->UniqueD2 = 0;
  record->gameRecords = std::move(records);
  out.record = std::move(record);
  return out;
}

std::optional<std::filesystem::path> saveIntoLibrary(App& app, const StadiumEntryRef& record) {
  std::error_code ec;
  std::filesystem::create_directories(libraryFolder(app), ec);
  auto target = freeLibraryTarget(libraryFolder(app) / kBasePackageFile, {});
  // Record and list are changed only after this succeeds.
  if (!target || !savePackage(*target, *record, false)) return std::nullopt;
  record->Filename = *target;
  int32_t id = 0;
  // One above the highest: 3 and 7 give 8, an empty list gives 1.
  for (const auto& e : app.library.Stadiums) id = std::max(id, e->Id);
  record->Id = id + 1;
  auto& list = app.library.Stadiums;
  // Needs the list sorted by Name; a record with an equal name goes after those present.
  list.insert(std::upper_bound(list.begin(), list.end(), record,
                               [](const StadiumEntryRef& a, const StadiumEntryRef& b) {
                                 return a->Name < b->Name;
                               }),
              record);
  return target;
}

}  // namespace tw
