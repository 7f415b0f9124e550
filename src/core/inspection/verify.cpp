/*
 * Compares what the game's files hold now with what the installed stadium's package and the backup
 * hold. Both checks resolve a script into targets, key them by placeKey(), read each place with
 * one PlaceReader and compare the content with the data expected there. verifyInstalled goes
 * through the installed stadium's places and the databases and reports a state for each. findDrift
 * goes through the backup's places instead and keeps only content that is neither the game's own
 * nor the installed stadium's; confirmRestoreOverDrift asks the user about that list.
 */
#include "core/inspection/verify.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/game/content_compare.h"
#include "core/game/install_plan.h"
#include "core/game/place_reader.h"
#include "core/game/script_ops.h"
#include "core/game/stadium_databases.h"
#include "core/library/library.h"
#include "core/program/settings.h"
#include "core/state/absent_places.h"
#include "database/stadium_db.h"
#include "packages/pkg_reader.h"
#include "platform/game_path.h"

namespace tw {

namespace {

// Whether a place holds data; nullopt when data or the place cannot be read (its package or the
// backup could not be opened), which tells nothing about the place. Both sides are compared
// piece by piece where they lie: neither is read into memory whole.
std::optional<bool> sameContent(const PlaceContent& content, const BinaryDataRef& data) {
  // Null data is a definite "not the same", unlike nullopt, which makes the callers treat the
  // place as undecided.
  if (!data) return false;
  return sameBytes(content.content(), contentOf(*data));
}

// The data each place of a stadium's script ends up with: the last script entry that writes a
// place gives its content.
struct ExpectedPlace {
  ScriptTarget target;
  BinaryDataRef data;
};
std::map<std::string, ExpectedPlace> expectedPlaces(App& app, const CStadiumEntry& entry,
                                                    const InstallPlan& data) {
  std::map<std::string, ExpectedPlace> out;
  for (size_t i = 0; i < entry.Script.size(); ++i) {
    if (!entry.Script[i]) continue;
    auto target = resolveScriptTarget(app, *entry.Script[i]);
    BinaryDataRef item = data.dataFor(i);
    // An entry with no target or no data is passed over, so it does not displace what an earlier
    // entry put down for the same place.
    if (!target || !item) continue;
    const std::string key = target->placeKey();
    // Assigning over an existing key makes the later entry win: if entries 0 and 3 name one place,
    // the data of entry 3 stays.
    out.insert_or_assign(key, ExpectedPlace{*target, std::move(item)});
  }
  return out;
}

VerifiedPlace describe(const ScriptTarget& target) {
  VerifiedPlace out;
  out.kind = target.archive ? PlaceKind::ArchiveEntry : PlaceKind::LooseFile;
  out.path = target.path;
  out.entryName = target.entryName;
  return out;
}

// The backup opened for comparing: data->dataFor(i) belongs to entry->Script[i], so the two must
// come from the same record.
struct BackupRead {
  StadiumEntryRef entry;
  std::optional<InstallPlan> data;
  AbsentPlaces absent;
};
std::optional<BackupRead> wholeBackup(const BackupRecord& backup) {
  // This test has to come first: the entry and the list of added places are dereferenced below
  // without another check.
  if (!backup.whole()) return std::nullopt;
  BackupRead out;
  out.entry = backup.entry;
  out.data.emplace(*backup.entry, backup.data);
  out.absent = *backup.absent;
  return out;
}

}  // namespace

std::string_view placeStateName(PlaceState state) {
  switch (state) {
    case PlaceState::Installed:
      return "installed";
    case PlaceState::GameOwn:
      return "game_own";
    case PlaceState::Drifted:
      return "drifted";
    case PlaceState::Missing:
      return "missing";
    case PlaceState::Unreadable:
      return "unreadable";
    case PlaceState::LeftAlone:
      return "left_alone";
  }
  return "?";
}

// Whether the state of one place counts as a change. Unreadable does not, since nothing is known
// about the content; VerifyReport::drift() counts such places separately.
bool isDrift(const VerifiedPlace& place) {
  switch (place.state) {
    case PlaceState::Installed:
    case PlaceState::Unreadable:
    case PlaceState::LeftAlone:
      return false;
    case PlaceState::GameOwn:
    case PlaceState::Drifted:
      return true;
    case PlaceState::Missing:
      // An entry missing from an archive is not drift, but a missing loose file or database is.
      return place.kind != PlaceKind::ArchiveEntry;
  }
  return true;
}

size_t VerifyReport::unreadablePlaces() const {
  return static_cast<size_t>(std::count_if(places.begin(), places.end(), [](const auto& place) {
    return place.state == PlaceState::Unreadable;
  }));
}

size_t VerifyReport::checkedPlaces() const {
  // Missing and left-alone places count as checked; with 10 places of which 2 are unreadable the
  // result is 8.
  return places.size() - unreadablePlaces();
}

// True also when the check could not be completed or a change would be refused, so false means
// that every place was read and none had drifted.
bool VerifyReport::drift() const {
  if (!error.empty() || backup == BackupState::Damaged || backupMissing || !refusals.empty())
    return true;
  return unreadablePlaces() > 0 || std::any_of(places.begin(), places.end(), isDrift);
}

VerifyReport verifyInstalled(App& app) {
  VerifyReport report;
  if (app.paths.GamePath.empty()) {
    report.error = "the game is not installed";
    return report;
  }
  const CurrentStadiumIds ids = loadCurrentStadiumIds(app);
  StadiumEntryRef current = app.library.find(ids.h1, ids.h2);
  if (!current) {
    // An h1 of -2 marks that no stadium is installed; other ids that the library does not know are
    // named in the message as h1:h2.
    report.error = ids.h1 == -2 ? "no stadium is installed"
                                : "the installed stadium " + std::to_string(ids.h1) + ":" +
                                      std::to_string(ids.h2) + " is not in the library";
    return report;
  }
  report.stadium = current->Name;
  const StadiumEntryRef base = findBasePackage(app);
  report.refusals = checkBeforeChange(app, {nullptr, base.get()}).refusals;

  // The backup, read whole.
  std::optional<BackupRead> backup;
  if (fs::fileExists(app.paths.BackupPath)) {
    CPkgReader whole;
    whole.writeBackPlain = false;
    const PackageCheck check = whole.loadWhole(app.paths.BackupPath);
    // The record is read only after the file has passed the whole-package check. A file that
    // passes can still give no usable record, which is reported as damaged with a different
    // problem text.
    backup = check.ok() ? wholeBackup(readBackupRecord(app)) : std::nullopt;
    if (!check.ok()) {
      report.backup = BackupState::Damaged;
      report.backupProblem = packageFaultText(check.fault);
    } else if (!backup) {
      report.backup = BackupState::Damaged;
      report.backupProblem = "its data or the list of added places cannot be read";
    } else {
      report.backup = BackupState::Whole;
    }
  }
  // A missing backup matters only for a stadium whose UniqueD1 is not 0; for one with 0 its
  // absence is accepted.
  report.backupMissing = report.backup == BackupState::Absent && current->UniqueD1 != 0;
  // The game's own content at each place, for telling "not installed" from "changed".
  std::map<std::string, BinaryDataRef> own;
  // The places the installation could not read and so left alone: the backup keeps nothing of
  // them.
  std::set<std::string> leftAlone;
  // Whole is set only when backup holds a value, so it can be dereferenced in this block. In the
  // other states own and leftAlone stay empty, and no place can come out as GameOwn or LeftAlone.
  if (report.backup == BackupState::Whole) {
    for (auto& [key, place] : expectedPlaces(app, *backup->entry, *backup->data))
      own.emplace(key, place.data);
    for (size_t i = 0; i < backup->entry->Script.size(); ++i) {
      const ScriptEntryRef& script = backup->entry->Script[i];
      auto target = script ? resolveScriptTarget(app, *script) : std::nullopt;
      if (target && !backup->data->dataFor(i)) leftAlone.insert(target->placeKey());
    }
  }

  std::optional<InstallPlan> data = InstallPlan::load(app, *current);
  if (!data) {
    // The backup findings and refusals gathered so far stay in the report; only the list of places
    // is empty.
    report.error = "the package " + current->Filename.string() + " cannot be read";
    return report;
  }
  auto places = expectedPlaces(app, *current, *data);
  // The map holds the only references from here on: each data entry is let go once its places
  // are looked at.
  data.reset();
  PlaceReader reader;
  for (auto& [key, expected] : places) {
    VerifiedPlace place = describe(expected.target);
    place.expectedSize = static_cast<uint64_t>(expected.data->size());
    const PlaceContent content = reader.read(expected.target);
    switch (content.state) {
      case PlaceContent::State::Present: {
        place.actualSize = content.contentSize;
        auto ownData = own.find(key);
        const std::optional<bool> installed = sameContent(content, expected.data);
        // The game's own data is compared only when the installed data was readable and differed.
        // Content equal to both is therefore Installed, and a match with the package costs no
        // second comparison.
        const std::optional<bool> gameOwn = installed && !*installed && ownData != own.end()
                                                ? sameContent(content, ownData->second)
                                                : std::optional<bool>(false);
        // The order of the tests matters, as the optionals may be dereferenced only after the
        // first one. Content that differs from the package, at a place the backup has no data for,
        // gives installed false and gameOwn false, hence Drifted.
        place.state = !installed || !gameOwn ? PlaceState::Unreadable
                      : *installed           ? PlaceState::Installed
                      : *gameOwn             ? PlaceState::GameOwn
                                             : PlaceState::Drifted;
        break;
      }
      case PlaceContent::State::Absent:
      case PlaceContent::State::NoEntry:
        place.state = PlaceState::Missing;
        break;
      case PlaceContent::State::Unreadable:
        // A place can occur more than once in the backup's script, with data for one entry and
        // none for another. Data found for it in own rules out LeftAlone.
        place.state = leftAlone.count(key) && !own.count(key) ? PlaceState::LeftAlone
                                                              : PlaceState::Unreadable;
        break;
    }
    report.places.push_back(std::move(place));
    expected.data = nullptr;
    own.erase(key);
  }

  if (app.preferences.DBEditEnabled) {
    auto check = [&](const std::string& name, uint64_t expectedSize,
                     const std::function<bool(ByteSpan)>& holds) {
      VerifiedPlace place;
      place.kind = PlaceKind::Database;
      auto path = resolveGamePath(app.paths.GamePath, name);
      // When the name does not resolve, the plain path still goes into the report and lets the
      // test below tell a missing file from an unreadable one.
      place.path = path ? *path : app.paths.GamePath / name;
      // For a database this is the size of the value looked for, while actualSize is that of the
      // whole file. The two are not comparable; the state comes from holds alone.
      place.expectedSize = expectedSize;
      auto bytes = path ? fs::readFile(*path).take() : std::nullopt;
      if (!bytes) {
        place.state = fs::fileExists(place.path) ? PlaceState::Unreadable : PlaceState::Missing;
      } else {
        place.actualSize = bytes->size();
        place.state = holds(*bytes) ? PlaceState::Installed : PlaceState::Drifted;
      }
      report.places.push_back(std::move(place));
    };
    const auto encoded = encodeStadiumName(current->Name);
    // A name that cannot be encoded gives an expected size of 0, and the language databases are
    // checked all the same.
    const uint64_t nameSize = encoded ? encoded->body.size() : 0;
    for (std::string_view code : LanguageCodes)
      check(languageDbName(code), nameSize,
            [&](ByteSpan image) { return holdsStadiumName(*current, code, image); });
    if (writesStadiumProperties(*current))
      check(std::string(kMainDbName), 8,
            [&](ByteSpan image) { return holdsStadiumProperties(*current, image); });
  }
  return report;
}

// Lists the places where a restore would overwrite content that is neither the game's own nor the
// installed stadium's. An empty list can also mean that no comparison was possible: no game
// folder, a backup that is not whole, or an installed stadium that is not in the library or whose
// package cannot be read.
std::vector<VerifiedPlace> findDrift(App& app, const BackupRecord* known) {
  std::vector<VerifiedPlace> drifted;
  if (app.paths.GamePath.empty()) return drifted;
  const BackupRecord read = known ? *known : readBackupRecord(app);
  std::optional<BackupRead> backup = wholeBackup(read);
  if (!backup) return drifted;
  // The backup's own record names no stadium: the one installed is the current one.
  const CurrentStadiumIds ids = read.currentIds;
  StadiumEntryRef installed = app.library.find(ids.h1, ids.h2);
  if (!installed) return drifted;
  std::optional<InstallPlan> installedData = InstallPlan::load(app, *installed);
  if (!installedData) return drifted;
  auto installedPlaces = expectedPlaces(app, *installed, *installedData);
  installedData.reset();

  std::set<fs::Path> added;
  // The names are relative to the game folder. Both sides are normalised before comparing, so that
  // "data/./x" and "data/x" count as one file.
  for (const auto& name : backup->absent.files)
    added.insert((app.paths.GamePath / name).lexically_normal());
  std::set<std::string> seen;
  PlaceReader reader;
  for (size_t i = 0; i < backup->entry->Script.size(); ++i) {
    const ScriptEntryRef& script = backup->entry->Script[i];
    if (!script) continue;
    auto target = resolveScriptTarget(app, *script);
    // The first script entry of a place decides; later entries for the same place are skipped.
    if (!target || !seen.insert(target->placeKey()).second) continue;
    // Such a file was added by the installation, and a restore removes it. The list holds loose
    // files, so archive targets are left out.
    const bool wasAbsent = !target->archive && added.count(target->path.lexically_normal()) > 0;
    // Fetched before written(i) below, which may let the entry go; this reference keeps the data
    // for the comparison.
    const BinaryDataRef ownData = backup->data->dataFor(i);
    // The backup's data entries no later place needs are let go as soon as this one is looked at.
    backup->data->written(i);
    if (!wasAbsent && !ownData) continue;  // the restore leaves this place alone
    const PlaceContent content = reader.read(*target);
    if (content.state == PlaceContent::State::Unreadable) continue;  // the restore reports it
    // Only content can be overwritten: a place that is not there loses nothing.
    if (content.state != PlaceContent::State::Present) continue;
    // An added file has no own content it could equal, so only a match with the installed data
    // keeps it off the list: unchanged since installation it is skipped, edited since then it is
    // reported.
    const std::optional<bool> isOwn =
        wasAbsent ? std::optional<bool>(false) : sameContent(content, ownData);
    auto installedPlace = installedPlaces.find(target->placeKey());
    const std::optional<bool> isInstalled = installedPlace != installedPlaces.end()
                                                ? sameContent(content, installedPlace->second.data)
                                                : std::optional<bool>(false);
    // Each place is looked at once (seen): its installed data is not needed again.
    if (installedPlace != installedPlaces.end()) installedPlaces.erase(installedPlace);
    // What cannot be compared is left to the restore, which reads the same data and reports it.
    if (!isOwn || !isInstalled) continue;
    if (*isOwn || *isInstalled) continue;
    VerifiedPlace place = describe(*target);
    place.state = PlaceState::Drifted;
    place.actualSize = content.contentSize;
    drifted.push_back(std::move(place));
  }
  return drifted;
}

// Returns true without asking when findDrift lists nothing; otherwise only a Yes lets the caller
// go on.
bool confirmRestoreOverDrift(App& app, const BackupRecord* backup) {
  const std::vector<VerifiedPlace> drifted = findDrift(app, backup);
  if (drifted.empty()) return true;
  std::string places;
  for (const VerifiedPlace& place : drifted) {
    // Each place takes a line of its own, with the entry name behind the archive's path, as in
    // "path : entry".
    places += "\n  " + place.path.string();
    if (!place.entryName.empty()) places += " : " + place.entryName;
  }
  return app.messenger().show(Icon::Question, Buttons::YesNo,
                              drifted.size() == 1 ? "ASK_DRIFT_ONE" : "ASK_DRIFT",
                              {std::to_string(drifted.size()), places}) == Answer::Yes;
}

}  // namespace tw
