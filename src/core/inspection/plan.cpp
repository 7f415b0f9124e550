#include "core/inspection/plan.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include "core/game/archive_layouts.h"
#include "core/game/install_plan.h"
#include "core/game/place_reader.h"
#include "core/game/script_ops.h"
#include "core/game/stadium_databases.h"
#include "core/library/base_package.h"
#include "core/program/settings.h"
#include "core/state/absent_places.h"
#include "database/stadium_db.h"
#include "packages/backup_layout.h"
#include "platform/game_path.h"

namespace tw {

namespace {

std::optional<SpaceInfo> systemFreeSpace(const std::filesystem::path& folder) {
  std::error_code ec;
  // The nearest folder that exists: the backup folder may not have been made yet.
  std::filesystem::path at = folder;
  while (!at.empty() && !std::filesystem::exists(at, ec) && at != at.parent_path())
    at = at.parent_path();
  const auto info = std::filesystem::space(at, ec);
  if (ec || info.available == static_cast<std::uintmax_t>(-1)) return std::nullopt;
  return SpaceInfo{info.capacity, info.available};
}

// What the game needs on its volume while the work runs: what stays (archives that grow, files
// that grow) plus the largest file written beside its old one and renamed over it.
struct GameSpace {
  uint64_t lasting = 0;
  uint64_t largestTemporary = 0;
  std::set<std::filesystem::path> wholeCompressed;
  void temporary(uint64_t n) { largestTemporary = std::max(largestTemporary, n); }
  void grows(uint64_t from, uint64_t to) {
    if (to > from) lasting += to - from;
  }
};

// The game's content at every place, as the plan goes along: what was read, then what the
// earlier steps of the plan put there.
class PlannedGame {
 public:
  struct Place {
    PlaceContent now;              // as read from the game (sizes only)
    std::optional<uint64_t> size;  // after the steps so far; nullopt: no file
    bool exists = false;
  };

  Place& at(const ScriptTarget& target) {
    const std::string key = target.placeKey();
    auto it = places_.find(key);
    if (it != places_.end()) return it->second;
    Place place;
    place.now = reader_.read(target, PlaceRead::Sizes);
    if (place.now.state == PlaceContent::State::Present) {
      place.size = place.now.contentSize;
      place.exists = true;
    }
    return places_.emplace(key, std::move(place)).first->second;
  }

 private:
  PlaceReader reader_;
  std::map<std::string, Place> places_;
};

PlannedPlace describe(const ScriptTarget& target) {
  PlannedPlace out;
  out.kind = target.archive ? PlaceKind::ArchiveEntry : PlaceKind::LooseFile;
  out.path = target.path;
  out.entryName = target.entryName;
  return out;
}

const char* unreadableNote(const PlaceContent& content) {
  switch (content.state) {
    case PlaceContent::State::NoEntry:
      return "the archive has no such entry";
    case PlaceContent::State::Unreadable:
      return "cannot be read";
    default:
      return "";
  }
}

// Writing size bytes at a place: the space it takes, whether an archive entry moves.
void noteWrite(PlannedPlace& place, PlannedGame::Place& game, uint64_t size, GameSpace& space) {
  place.currentSize = game.size;
  place.newSize = size;
  if (place.kind == PlaceKind::ArchiveEntry) {
    // Every entry but the last moves: to a free gap, or behind the end of the data.
    place.moves = !game.now.lastEntry;
    if (game.now.wholeCompressed && space.wholeCompressed.insert(place.path).second) {
      // The working copy, and the archive compressed again beside the old one when closed.
      space.lasting += static_cast<uint64_t>(std::max<int64_t>(game.now.archiveSize, 0));
      space.temporary(game.now.archiveFileSize);
    }
    const uint64_t before = game.size.value_or(0);
    space.lasting += place.moves ? size + 16 : (size > before ? size - before : 0);
  } else {
    space.temporary(size);
    space.grows(game.size.value_or(0), size);
  }
  game.size = size;
  game.exists = true;
}

// The previous backup, read whole without a word.
struct PreviousBackup {
  StadiumEntryRef entry;
  std::optional<InstallPlan> data;
  AbsentPlaces absent;
};

std::optional<PreviousBackup> previousBackup(App& app, const BackupRecord& backup,
                                             std::string& error) {
  PreviousBackup out;
  if (!backup.present) return out;
  if (!backup.whole()) {
    error = "the backup " + app.paths.BackupPath.string() + " cannot be read whole";
    return std::nullopt;
  }
  out.entry = backup.entry;
  out.data.emplace(*backup.entry, backup.data);
  out.absent = *backup.absent;
  return out;
}

// The restore of the previous backup, as restore.h carries it out.
void planRestore(App& app, const PreviousBackup& previous, PlannedGame& game, GameSpace& space,
                 OperationPlan& plan) {
  if (!previous.entry) return;
  std::set<fs::Path> added;
  for (const auto& name : previous.absent.files)
    added.insert((app.paths.GamePath / name).lexically_normal());
  for (size_t i = 0; i < previous.entry->Script.size(); ++i) {
    const ScriptEntryRef& script = previous.entry->Script[i];
    if (!script) continue;
    auto target = resolveScriptTarget(app, *script);
    if (!target) continue;
    PlannedPlace place = describe(*target);
    PlannedGame::Place& now = game.at(*target);
    const BinaryDataRef saved = previous.data->dataFor(i);
    if (!target->archive && added.count(target->path.lexically_normal())) {
      if (!now.exists) continue;
      place.action = PlaceAction::Remove;
      place.currentSize = now.size;
      now.size.reset();
      now.exists = false;
      plan.places.push_back(std::move(place));
      continue;
    }
    if (!saved) continue;
    if (!target->archive && saved->size() == 0 && !now.exists) continue;
    if (target->archive && now.now.state != PlaceContent::State::Present) {
      place.note = unreadableNote(now.now);
      plan.places.push_back(std::move(place));
      continue;
    }
    place.action = PlaceAction::Restore;
    noteWrite(place, now, static_cast<uint64_t>(saved->size()), space);
    plan.bytesWritten += place.newSize;
    plan.places.push_back(std::move(place));
  }
}

// The databases: the name in every language database, and the properties in the main one.
void planDatabases(App& app, const CStadiumEntry& entry, GameSpace& space, OperationPlan& plan) {
  if (!app.preferences.DBEditEnabled) return;
  auto add = [&](const std::string& name, const std::function<bool(Bytes&)>& change) {
    PlannedPlace place;
    place.kind = PlaceKind::Database;
    auto path = resolveGamePath(app.paths.GamePath, name);
    place.path = path ? *path : app.paths.GamePath / name;
    auto bytes = path ? fs::readFile(*path).take() : std::nullopt;
    if (!bytes) {
      place.note = "cannot be read";
      plan.places.push_back(std::move(place));
      return;
    }
    place.currentSize = bytes->size();
    if (!change(*bytes)) {
      place.note = "holds no stadium record that can be changed";
      plan.places.push_back(std::move(place));
      return;
    }
    place.action = PlaceAction::Write;
    place.newSize = bytes->size();
    space.temporary(place.newSize);
    space.grows(*place.currentSize, place.newSize);
    plan.bytesWritten += place.newSize;
    plan.places.push_back(std::move(place));
  };
  for (std::string_view code : LanguageCodes)
    add(languageDbName(code), [&](Bytes& image) { return putStadiumName(entry, code, image); });
  if (writesStadiumProperties(entry))
    add(std::string(kMainDbName), [&](Bytes& image) { return putStadiumProperties(entry, image); });
}

// The size of the backup package the installation writes: its record and slots laid out as the
// backup writer lays them out (the time of saving: now, in the same form), the content in the
// slots, and the archive layouts.
uint64_t backupFileSize(const CStadiumEntry& entry, size_t slots, uint64_t payload,
                        uint64_t layouts) {
  const std::vector<uint64_t> empty(slots, 0);
  const auto layout = BackupLayout::of(entry.Script, nullptr, empty, {});
  return (layout ? layout->fileSize() : 0) + payload + layouts;
}

void addVolumes(App& app, const GameSpace& space, uint64_t backupNeed, OperationPlan& plan) {
  uint64_t gameNeed = space.lasting + space.largestTemporary;
  // The FAT index is saved beside itself and renamed over.
  if (auto fat = resolveGamePath(app.paths.GamePath, "data\\fifa.fat"))
    gameNeed += fs::fileSize(*fat).value_or(0);
  const std::filesystem::path backupFolder = app.paths.BackupPath.parent_path();
  const auto gameSpace = freeSpaceAt(app, app.paths.GamePath);
  const auto backupSpace = freeSpaceAt(app, backupFolder);
  VolumeNeed game{app.paths.GamePath, gameNeed,
                  gameSpace ? std::optional(gameSpace->available) : std::nullopt};
  // The same volume when the system reports the same size for both folders and nearly the same
  // free space (it may change between the two questions).
  if (gameSpace && backupSpace && sameVolume(*gameSpace, *backupSpace)) {
    game.needed += backupNeed;
    plan.volumes.push_back(game);
    return;
  }
  plan.volumes.push_back(game);
  plan.volumes.push_back(
      VolumeNeed{backupFolder, backupNeed,
                 backupSpace ? std::optional(backupSpace->available) : std::nullopt});
}

// Room for the record of the operation under way and the list of added places.
constexpr uint64_t kRecordRoom = uint64_t{64} * 1024;

StadiumEntryRef currentStadium(App& app, const BackupRecord& backup) {
  if (app.library.CurrentStadium) return app.library.CurrentStadium;
  return app.library.find(backup.currentIds.h1, backup.currentIds.h2);
}

}  // namespace

bool sameVolume(const SpaceInfo& a, const SpaceInfo& b) {
  constexpr uint64_t kDrift = 64ull * 1024 * 1024;
  const uint64_t apart =
      a.available > b.available ? a.available - b.available : b.available - a.available;
  return a.capacity == b.capacity && apart <= kDrift;
}

bool OperationPlan::enoughSpace() const {
  return std::all_of(volumes.begin(), volumes.end(),
                     [](const VolumeNeed& v) { return v.enough(); });
}

std::optional<SpaceInfo> freeSpaceAt(const App& app, const std::filesystem::path& folder) {
  return app.system.freeSpace ? app.system.freeSpace(folder) : systemFreeSpace(folder);
}

PlanResult planInstall(App& app, const CStadiumEntry& entry, const BackupRecord* backup,
                       const PackageData* package) {
  PlanResult result;
  if (app.paths.GamePath.empty()) {
    result.error = "the game is not installed";
    return result;
  }
  std::optional<BackupRecord> read;
  if (!backup) backup = &read.emplace(readBackupRecord(app));
  result.refusals = checkBeforeChange(app, {&entry, &entry, backup, package}).refusals;
  auto previous = previousBackup(app, *backup, result.error);
  if (!previous) return result;
  std::optional<InstallPlan> data = InstallPlan::load(app, entry, package);
  if (!data) {
    result.error = "the package " + entry.Filename.string() + " cannot be read";
    return result;
  }
  OperationPlan plan;
  plan.kind = PlanKind::Install;
  plan.stadium = entry.Name;
  if (StadiumEntryRef current = currentStadium(app, *backup)) plan.replaced = current->Name;
  PlannedGame game;
  GameSpace space;
  planRestore(app, *previous, game, space, plan);
  previous->data.reset();
  const StadiumEntryRef previousBackup = previous->entry;

  // The new backup and the writes, as the installation takes and makes them.
  const DataCollectionRef& items = data->data();
  std::vector<bool> slotTaken(items->size(), false);
  std::map<std::string, bool> placeSaved;  // place key: saved into the backup
  ArchiveLayoutCollector layouts;
  size_t slots = items->size();
  for (size_t i = 0; i < entry.Script.size(); ++i) {
    const ScriptEntryRef& script = entry.Script[i];
    if (!script) continue;
    const int32_t ri = script->ReplaceIndex;
    auto target = resolveScriptTarget(app, *script);
    if (!target) continue;
    PlannedPlace place = describe(*target);
    const BinaryDataRef item = data->dataFor(i);
    if (ri < 0 || static_cast<size_t>(ri) >= items->size() || !item) {
      place.note = "names no data entry of the package";
      plan.places.push_back(std::move(place));
      continue;
    }
    PlannedGame::Place& now = game.at(*target);
    const std::string key = target->placeKey();
    auto known = placeSaved.find(key);
    bool writable;
    if (known != placeSaved.end()) {
      writable = known->second;
    } else {
      const bool readable = target->archive ? now.now.state == PlaceContent::State::Present
                                            : now.now.state != PlaceContent::State::Unreadable;
      writable = readable;
      if (readable) {
        place.backedUp = true;
        if (target->archive) layouts.saved(*script, *target);
        place.backupSize = now.exists ? now.size.value_or(0) : 0;
        plan.backupBytes += place.backupSize;
        if (slotTaken[static_cast<size_t>(ri)])
          ++slots;
        else
          slotTaken[static_cast<size_t>(ri)] = true;
      }
      placeSaved.emplace(key, writable);
    }
    if (!writable) {
      place.note = unreadableNote(now.now);
      plan.places.push_back(std::move(place));
      continue;
    }
    place.action = PlaceAction::Write;
    noteWrite(place, now, static_cast<uint64_t>(item->size()), space);
    plan.bytesWritten += place.newSize;
    plan.places.push_back(std::move(place));
  }
  data.reset();
  planDatabases(app, entry, space, plan);
  plan.backupFileSize = backupFileSize(entry, slots, plan.backupBytes,
                                       layouts.plannedSize(app, previousBackup.get()));
  addVolumes(app, space, plan.backupFileSize + kRecordRoom, plan);
  result.plan = std::move(plan);
  return result;
}

PlanResult planUninstall(App& app, const BackupRecord* backup) {
  PlanResult result;
  if (app.paths.GamePath.empty()) {
    result.error = "the game is not installed";
    return result;
  }
  StadiumEntryRef base = app.library.basePackage();
  // Without one, the uninstall makes it from the game first, where the game holds its own
  // content (base_install.h); the plan reads it the same way, writing nothing.
  if (!base && !fs::fileExists(app.paths.BackupPath)) base = readGameOwnStadium(app).record;
  if (!base) {
    result.error = "the library holds no base package";
    return result;
  }
  std::optional<BackupRecord> read;
  if (!backup) backup = &read.emplace(readBackupRecord(app));
  result.refusals = checkBeforeChange(app, {nullptr, base.get(), backup}).refusals;
  auto previous = previousBackup(app, *backup, result.error);
  if (!previous) return result;
  OperationPlan plan;
  plan.kind = PlanKind::Uninstall;
  if (StadiumEntryRef current = currentStadium(app, *backup)) plan.stadium = current->Name;
  PlannedGame game;
  GameSpace space;
  planRestore(app, *previous, game, space, plan);
  previous->data.reset();
  planDatabases(app, *base, space, plan);
  addVolumes(app, space, kRecordRoom, plan);
  result.plan = std::move(plan);
  return result;
}

bool checkFreeSpace(App& app, const PlanResult& planned) {
  if (!planned.plan) return true;
  for (const VolumeNeed& volume : planned.plan->volumes) {
    if (volume.enough()) continue;
    app.messenger().show(Icon::Stop, Buttons::Ok, "ERR_NOSPACE",
                         {volume.folder.string(), std::to_string(volume.needed),
                          std::to_string(volume.available.value_or(0))});
    return false;
  }
  return true;
}

}  // namespace tw
