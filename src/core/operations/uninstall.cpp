#include "core/operations/uninstall.h"

#include "archives/big_collection.h"
#include "archives/fat.h"
#include "core/game/stadium_databases.h"
#include "core/inspection/change_check.h"
#include "core/library/library.h"
#include "core/operations/restore.h"
#include "core/program/file_messages.h"
#include "core/program/game_session.h"
#include "core/program/settings.h"
#include "core/state/backup_check.h"
#include "core/state/operation_record.h"
#include "database/stadium_db.h"
#include "packages/pkg_reader.h"
#include "platform/file_io.h"
#include "platform/game_path.h"

namespace tw {

bool isUninstallCommandLine(std::string_view commandLine) {
  size_t first = commandLine.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  size_t last = commandLine.find_last_not_of(' ');
  std::string_view word = commandLine.substr(first, last - first + 1);
  constexpr std::string_view kWord = "/uninstall";
  if (word.size() != kWord.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kWord[i]) return false;
  }
  return true;
}

namespace {

// The phases of putting back the game's own content, from the sizes of the files before it
// starts: the backup's data is read and written back, the databases are a few small files (a
// fixed share of that order), the archives are rewritten as they close and the index is saved.
std::vector<PhaseMeter::Phase> plannedPhases(const App& app) {
  const uint64_t backup = fs::fileSize(app.paths.BackupPath).value_or(0);
  const uint64_t index = gameIndexFileSize(app);
  return {{kPhaseRestoring, 2 * backup},
          {kPhaseDatabases, kDatabasePhaseBytes},
          {kPhaseClosing, 2 * index}};
}

// Names each database that does not read as one (the names or properties could not be written
// into it): no backup holds a database, so the file itself must be put back, and the user must
// know which.
void reportUnreadableDatabases(App& app) {
  std::vector<std::string> names;
  names.reserve(LanguageCodes.size() + 1);
  for (std::string_view code : LanguageCodes) names.push_back(languageDbName(code));
  names.emplace_back(kMainDbName);
  for (const std::string& name : names) {
    auto path = resolveGamePath(app.paths.GamePath, name);
    auto bytes = path ? fs::readFile(*path).take() : std::nullopt;
    const bool main = name == kMainDbName;
    const bool reads = bytes && (main ? readStadiumProperties(*bytes).has_value()
                                      : readStadiumName(*bytes).has_value());
    if (!reads)
      app.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_READFILE",
                           {(path ? *path : app.paths.GamePath / name).string()});
  }
}

// The uninstall's steps, under the record of the operation under way: a failure once the game
// may have changed leaves the record, so the next start finishes the work.
UninstallResult putBackOwnContent(App& app, const PendingOperation& about, bool removeSettings,
                                  const PhaseProgressSink& phaseProgress,
                                  const BackupRecord* known = nullptr) {
  auto lock = lockOperation(app);
  if (!lock) return UninstallResult::Busy;
  PhaseMeter meter(phaseProgress, plannedPhases(app));
  meter.begin(kPhaseRestoring);
  openGameFiles(app);
  fs::clearLastError();
  auto fail = [&app] {
    // The failure that stopped the work is what is reported, not what closing the archives meets.
    const std::optional<Error> stopCause = fs::lastError();
    (void)closeGameArchives(app);
    app.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_UNINSTALL", {app.language.AppTitle});
    reportFileCause(app, stopCause);
    return UninstallResult::Failed;
  };

  StadiumEntryRef base = findBasePackage(app);
  if (!base || app.paths.GamePath.empty() || !app.game.TheFat) return fail();
  // Read whole before anything changes: a backup that is there but cannot be read is never
  // deleted, and a missing one is gone on with only when nothing is lost by it.
  auto backupRead = readBackupForRestore(app, about.phase, known);
  if (!backupRead || (!backupRead->entry && !backupRead->missingAccepted)) return fail();

  // Without a backup there is nothing to put back: the record says so from the start, so that a
  // recovery of this operation does not ask about the missing backup again.
  PendingOperation op = about;
  op.phase = backupRead->entry ? PendingPhase::Restoring : PendingPhase::Restored;
  // The index before the record: a recovery's record replaces the one of the operation it
  // recovers, which must never be removed while the game may still hold part of that work.
  // An index that does not read may be a package's bytes written over it: the backup then holds
  // the game's own, put back under the record.
  const bool indexRead = app.game.TheFat->ReloadOffsets();
  if (!indexRead && !backupRead->entry) {
    showIndexUnreadable(app.messenger(), app.paths.GamePath / "data" / "fifa.fat");
    return fail();
  }
  auto record = OperationRecord::start(app, op);
  if (!record) return fail();
  if (!indexRead && !putBackIndexFromBackup(app, *backupRead->entry, *backupRead->data)) {
    showIndexUnreadable(app.messenger(), app.paths.GamePath / "data" / "fifa.fat");
    return fail();
  }

  if (StadiumEntryRef backup = backupRead->entry) {
    InstallPlan& data = *backupRead->data;
    uint64_t pending = 0;  // bytes of the entry before: read from the backup, written back
    const bool complete =
        restoreBackup(app, *backup, data, backupRead->absent, [&meter, &data, &pending](size_t i) {
          meter.advance(pending);
          const BinaryDataRef item = data.dataFor(i);
          pending = item ? 2 * uint64_t(item->size()) : 0;
        });
    meter.advance(pending);
    backupRead->data.reset();
    // What could not be put back is still in the backup package: keep it for another try. That
    // includes a place whose folder could not be looked into (restoreBackup fails on it).
    if (!complete) return fail();
  }

  meter.begin(kPhaseDatabases);
  if (!writeStadiumToDatabases(app.paths.GamePath, *base)) {
    reportUnreadableDatabases(app);
    return fail();
  }

  // Everything the backup put back must be in the files before the backup may go: the archives
  // closed (one compressed as a whole is written back here) and the FAT index saved.
  meter.begin(kPhaseClosing);
  const bool closed = closeGameArchives(app);
  const bool fatSaved = saveGameIndex(app);
  if (!closed || !fatSaved) return fail();
  if (!record->advance(PendingPhase::Restored)) return fail();

  // The backup before its list of absent places (absent_places.h).
  if (fs::fileExists(app.paths.BackupPath) && !fs::removeFile(app.paths.BackupPath)) return fail();
  if (!removeAbsentList(app)) return fail();
  // The game's current stadium goes with the settings (it lived among them once): the next start
  // finds nothing installed in this game, and another game's state stays as it is. Its file is
  // removed, durably, before the record is; only when that fails is the base package named in
  // it instead (a file written only to be removed cost a flush and a rename).
  const bool forgotten = removeSettings && forgetCurrentStadium(app) &&
                         fs::flushFolder(app.paths.BackupPath.parent_path());
  if (!forgotten && !saveCurrentStadiumIds(app, 0, 0)) return fail();
  if (removeSettings) (void)deleteAllSettings(app);  // a failure here is ignored, as always
  if (!record->finish(true)) return fail();
  meter.finishAll();
  return UninstallResult::Done;
}

}  // namespace

UninstallResult Uninstall(App& app, const PhaseProgressSink& phaseProgress,
                          const BackupRecord* backup) {
  // Before anything changes: the backup's places, the FAT index and the databases the base
  // package's values go into.
  StadiumEntryRef base = findBasePackage(app);
  std::optional<BackupRecord> read;
  if (!backup || !backup->current(app.paths.BackupPath))
    backup = &read.emplace(readBackupRecord(app));
  if (!passOrShow(app, checkBeforeChange(app, {nullptr, base.get(), backup}))) {
    app.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_UNINSTALL", {app.language.AppTitle});
    return UninstallResult::Failed;
  }
  return putBackOwnContent(app, pendingUninstallOf(app, PendingKind::Uninstall), true,
                           phaseProgress, backup);
}

UninstallResult resumeUninstall(App& app, PendingOperation recorded,
                                const PhaseProgressSink& phaseProgress) {
  recorded.kind = PendingKind::Uninstall;
  return putBackOwnContent(app, recorded, true, phaseProgress);
}

UninstallResult restoreOwnContent(App& app, PendingOperation about,
                                  const PhaseProgressSink& phaseProgress) {
  about.kind = PendingKind::Restore;
  return putBackOwnContent(app, about, false, phaseProgress);
}

}  // namespace tw
