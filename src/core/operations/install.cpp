#include "core/operations/install.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "archives/big_collection.h"
#include "archives/fat.h"
#include "core/game/ahead_compression.h"
#include "core/game/archive_layouts.h"
#include "core/game/install_plan.h"
#include "core/game/stadium_databases.h"
#include "core/inspection/change_check.h"
#include "core/library/package_check.h"
#include "core/operations/restore.h"
#include "core/program/file_messages.h"
#include "core/program/game_session.h"
#include "core/program/rounding.h"
#include "core/program/settings.h"
#include "core/state/backup_check.h"
#include "core/state/backup_reuse.h"
#include "core/state/backup_save.h"
#include "core/state/operation_record.h"
#include "database/stadium_db.h"
#include "packages/pkg_reader.h"
#include "platform/file_io.h"
#include "platform/game_path.h"

namespace tw {

namespace {

class Installation {
 public:
  // previous: the backup package read whole, with its data (null when there is none).
  Installation(App& app, CStadiumEntry& entry, OperationRecord& record, BackupForRestore previous,
               const std::function<void(int percent)>& progress, PhaseMeter& meter,
               const PackageData* package)
      : app_(app),
        entry_(entry),
        record_(record),
        onProgress_(progress),
        meter_(meter),
        previous_(std::move(previous.entry)),
        previousData_(std::move(previous.data)),
        previousAbsent_(std::move(previous.absent)),
        package_(package) {}

  // The file operation that stopped the work, when it stopped before closing the game's files.
  const std::optional<Error>& stopCause() const { return stopCause_; }

  InstallResult run() {
    const int64_t n = static_cast<int64_t>(entry_.Script.size());
    step_ = n > 0 ? roundHalfEven(100.0 / double(2 * n)) : 100;

    // The previous backup stays the one authority on the game's own content until everything it
    // put back is on the disk: only then may the new backup replace it.
    const RestoreOutcome restored = restorePrevious(n);
    if (restored == RestoreOutcome::Failed) return finish(InstallResult::RestoreFailed);
    if (restored == RestoreOutcome::Restored && !saveIndex())
      return finish(InstallResult::RestoreFailed);

    // The new backup is written beside the old one while the restored archives are still on
    // their way to the disk, so that the two flushes share the disk's work. This changes no step
    // of the durability order: the new file is not trusted (recovery removes it as a leftover)
    // until it is renamed over the old backup, and that rename still comes after the restored
    // archives are flushed, the record says "restored", and the new file itself is flushed
    // (PendingBackup::commit). The places are read from the archives as the restore left them,
    // which is what they hold once closed.
    report();  // the restore's end, as the progress has always shown it before the backup
    std::optional<InstallPlan> plan = InstallPlan::load(app_, entry_, package_);
    std::optional<PendingBackup> backup;
    if (plan) {
      meter_.begin(kPhaseBackingUp);
      backup = writeBackup(n, *plan, restored == RestoreOutcome::Restored);
    }
    if (restored == RestoreOutcome::Restored && !closeArchives()) {
      backup.reset();  // its room may be what closing the archives again needs
      return finish(InstallResult::RestoreFailed);
    }
    // Compressing starts while the backup and the record are flushed.
    std::optional<AheadCompression> ahead;
    if (plan) ahead.emplace(app_, entry_.Script, writable_, plan->data());
    // A kept backup is the same file before and after the restore: nothing the record allows
    // from "restored" on (replacing the backup) happens, so it goes on to "writing" directly.
    if (!(backup && backup->keepsExisting()) && !record_.advance(PendingPhase::Restored))
      return recordUnsaved();

    if (!plan) {
      app_.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_READFILE",
                            {entry_.Filename.string()});
      return finish(InstallResult::DataUnreadable);
    }
    // The list first: a backup on disk always has its list beside it (absent_places.h).
    if (!backup || !saveAbsentPlaces(app_, added_) || !backup->commit()) {
      app_.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_WRITEFILE",
                            {app_.paths.BackupPath.string()});
      return finish(InstallResult::BackupUnsaved);
    }
    if (!record_.advance(PendingPhase::Writing)) return recordUnsaved();
    report();

    bool whole = true;
    if (n > 0) step_ = roundHalfEven(33.0 / double(n));
    meter_.begin(kPhaseWriting);
    for (size_t i = 0; i < entry_.Script.size(); ++i) {
      progress_ += step_;
      report();
      const BinaryDataRef data = plan->dataFor(i);
      ahead->before(i);
      if (writable_[i] && entry_.Script[i] &&
          ProcessScript(app_, *entry_.Script[i], plan->data()) == ScriptResult::Failed)
        whole = false;
      // Read from the package, written into the game.
      if (writable_[i] && data) meter_.advance(2 * uint64_t(data->size()));
      plan->written(i);
    }
    plan.reset();

    meter_.begin(kPhaseDatabases);
    if (app_.preferences.DBEditEnabled) {
      if (!writeStadiumToDatabases(app_.paths.GamePath, entry_)) {
        app_.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_WRITEFILE",
                              {(app_.paths.GamePath / "data" / "cmn").string()});
        whole = false;
      }
    }
    meter_.begin(kPhaseClosing);
    if (!closeGameFiles()) whole = false;
    // The stadium becomes current only once all of it is in the game.
    if (!whole || passedOver_) return InstallResult::WriteFailed;
    if (!saveCurrentStadiumIds(app_, entry_.UniqueD1, entry_.UniqueD2)) {
      app_.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_WRITEFILE",
                            {app_.settings().location()});
      return InstallResult::WriteFailed;
    }
    progress_ = 100;
    report();
    meter_.finishAll();
    return InstallResult::Done;
  }

 private:
  enum class RestoreOutcome { Nothing, Restored, Failed };

  void report() {
    if (onProgress_) onProgress_(progress_);
    app_.messenger().pumpEvents();
  }

  // Closes the archives (an archive compressed as a whole is compressed back into its file) and
  // saves the FAT index. False when any of it failed (reported where it failed).
  bool closeGameFiles() {
    const bool closed = closeArchives();
    return saveIndex() && closed;
  }
  bool closeArchives() { return closeGameArchives(app_); }
  bool saveIndex() { return saveGameIndex(app_); }

  InstallResult finish(InstallResult result) {
    // What stopped the work is what the user is told about, not what the clean-up after it met.
    stopCause_ = fs::lastError();
    (void)closeGameFiles();  // whatever this meets, the record stays and the result says so
    return result;
  }

  InstallResult recordUnsaved() {
    app_.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_WRITEFILE",
                          {pendingRecordPath(app_).string()});
    return finish(InstallResult::RecordUnsaved);
  }

  // Puts back the content saved by the previous installation. Failed when it could not be put
  // back completely (reported where it failed).
  RestoreOutcome restorePrevious(int64_t n) {
    if (!previous_) return RestoreOutcome::Nothing;  // first installation
    StadiumEntryRef backup = std::move(previous_);
    std::optional<InstallPlan> data = std::move(previousData_);
    previousData_.reset();
    const int64_t m = static_cast<int64_t>(backup->Script.size());
    if (2 * n + m > 0) step_ = roundHalfEven(100.0 / double(2 * n + m));
    // A place whose folder could not be looked into is not put back either, and restoreBackup
    // fails on it: a new backup taken then would keep another stadium's file.
    meter_.begin(kPhaseRestoring);
    uint64_t pending = 0;  // bytes of the entry before: read from the backup, written back
    const bool complete =
        restoreBackup(app_, *backup, *data, previousAbsent_, [this, &data, &pending](size_t i) {
          meter_.advance(pending);
          const BinaryDataRef item = data->dataFor(i);
          pending = item ? 2 * uint64_t(item->size()) : 0;
          progress_ += step_;
          report();
        });
    meter_.advance(pending);
    return complete ? RestoreOutcome::Restored : RestoreOutcome::Failed;
  }

  // Writes the game's content at every place the script writes into a new backup package beside
  // the old one, not yet in its place (or keeps the old one, when it holds exactly that). Fills
  // writable_ (which script entries may then write) and added_. nullopt when the new backup could
  // not be written.
  std::optional<PendingBackup> writeBackup(int64_t n, InstallPlan& plan, bool restoredNow) {
    const DataCollectionRef& data = plan.data();
    DataCollection& backups = plan.backups();
    backups.reserve(data->size());
    for (size_t k = 0; k < data->size(); ++k) backups.push_back(std::make_shared<CBinaryData>());

    // The backup's copy of the script: the same entries, with ReplaceIndex pointing at the slot
    // that holds the entry's place (or -1 when nothing of that place was saved).
    auto record = std::make_shared<CStadiumEntry>(entry_);
    record->Script.clear();
    std::vector<bool> slotTaken(data->size(), false);
    std::unordered_map<std::string, int32_t> placeSlot;
    ArchiveLayoutCollector layouts;
    writable_.assign(entry_.Script.size(), false);

    if (n > 0) step_ = roundHalfEven(33.0 / double(n));
    for (size_t i = 0; i < entry_.Script.size(); ++i) {
      progress_ += step_;
      report();
      const ScriptEntryRef& script = entry_.Script[i];
      auto copy = std::make_shared<CScriptEntry>(script ? *script : CScriptEntry{});
      record->Script.push_back(copy);
      if (!script) continue;

      const int32_t ri = script->ReplaceIndex;
      const bool inRange = ri >= 0 && static_cast<size_t>(ri) < data->size();
      // A folder on the way that cannot be looked into: the place may be there under another
      // case. It is left alone, as a name outside the game is, and the installation ends failed.
      auto resolved = resolveScriptTargetChecked(app_, *script);
      if (!resolved) passedOver_ = true;
      const std::optional<ScriptTarget> target = resolved ? *resolved : std::nullopt;
      if (!inRange) {
        // Never carried out; in the backup it must not reach a slot added below either.
        copy->ReplaceIndex = -1;
        continue;
      }
      if (!target) {
        // Never carried out (a name outside the game folder): it must not reach a slot.
        if (!script->FSHScript) copy->ReplaceIndex = -1;
        continue;
      }

      const std::string key = target->placeKey();
      auto known = placeSlot.find(key);
      int32_t slot;
      if (known != placeSlot.end()) {
        slot = known->second;  // nothing has been written yet: the same content as before
      } else {
        auto saved = std::make_shared<CBinaryData>();
        ScriptResult result = readScriptTarget(app_, *script, *target, *saved);
        // A loose file that is not there yet is added: the restore removes it again, and the
        // folders made for it.
        if (result == ScriptResult::Absent && !noteAdded(target->path))
          result = ScriptResult::Failed;
        // The disk failed under the place: it is left alone, and the installation is not whole.
        if (result == ScriptResult::DiskFailed) passedOver_ = true;
        if (result == ScriptResult::Done) layouts.saved(*script, *target);
        if (result == ScriptResult::Done || result == ScriptResult::Absent) {
          if (!slotTaken[static_cast<size_t>(ri)]) {
            slot = ri;
            slotTaken[static_cast<size_t>(ri)] = true;
            backups[static_cast<size_t>(ri)] = saved;
          } else {
            slot = static_cast<int32_t>(backups.size());
            backups.push_back(saved);
          }
        } else {
          slot = -1;
        }
        placeSlot.emplace(key, slot);
      }
      copy->ReplaceIndex = slot;
      writable_[i] = slot >= 0;
    }

    // Where the saved entries lie, taken before anything is written.
    record->archiveLayouts = layouts.take(app_);
    auto saved = std::make_shared<DataCollection>(backups);
    plan.releaseBackups();
    // After a restore, a stadium that writes the places the old one wrote needs a backup with
    // the very bytes of the old one. When the old file holds them all (compared byte for byte,
    // its save time included), it stays: the disk then holds after this step exactly what
    // writing the new file and renaming it over would leave, without writing 200 MB again and
    // freeing as much. It is as durable as a new one would be: a file gets to the backup's path
    // only by a rename after its flush, and nothing has written it since. Every later step
    // keeps its order: the record says "restored" once the restored archives are closed, and
    // "writing" only after the list of added places is saved, so a cut at any point restores
    // the game's own content from this file, as it would from a new one.
    if (restoredNow && backupFileHolds(app_.paths.BackupPath, record, saved)) {
      for (const auto& buffer : *saved)
        if (buffer) meter_.advance(2 * uint64_t(buffer->size()));
      return PendingBackup::keepExisting(app_.paths.BackupPath);
    }
    return PendingBackup::write(app_.paths.BackupPath, record, saved, {},
                                [this](uint64_t bytes) { meter_.advance(2 * bytes); });
  }

  // Notes a loose file that does not exist, with the folders above it that do not exist either.
  // False when a name cannot be kept in the list: the place is then not written.
  bool noteAdded(const fs::Path& file) {
    std::vector<std::string> folders;
    for (fs::Path folder = file.parent_path();
         folder != app_.paths.GamePath && !fs::isFolder(folder); folder = folder.parent_path()) {
      auto name = gameRelativeName(app_, folder);
      if (!name) return false;
      folders.push_back(std::move(*name));
    }
    std::reverse(folders.begin(), folders.end());  // outermost first, as they are created
    auto name = gameRelativeName(app_, file);
    if (!name) return false;
    for (auto& f : folders)
      if (std::find(added_.folders.begin(), added_.folders.end(), f) == added_.folders.end())
        added_.folders.push_back(std::move(f));
    added_.files.push_back(std::move(*name));
    return true;
  }

  App& app_;
  CStadiumEntry& entry_;
  OperationRecord& record_;
  const std::function<void(int percent)>& onProgress_;
  PhaseMeter& meter_;
  StadiumEntryRef previous_;
  std::optional<InstallPlan> previousData_;
  AbsentPlaces previousAbsent_;
  AbsentPlaces added_;  // what this installation adds, saved beside its backup
  int32_t progress_ = 0;
  int32_t step_ = 0;
  std::vector<bool> writable_;
  const PackageData* package_;  // the entries as read before, while the file is that version
  // A place was left alone because a folder on its way could not be looked into, or the disk
  // failed while it was read for the backup: whatever else is done, the installation has not been.
  // The record then stays, so the next start finishes the work.
  bool passedOver_ = false;
  std::optional<Error> stopCause_;
};

// The FAT index as it is on disk now; loaded again when the load at start-up failed (which may
// have been a passing error).
bool indexReadable(App& app) {
  if (!app.game.TheFat) return false;
  if (app.game.TheFat->ReloadOffsets()) return true;
  auto path = resolveGamePath(app.paths.GamePath, "data\\fifa.fat");
  if (!path) {
    showIndexUnreadable(app.messenger(), app.paths.GamePath / "data" / "fifa.fat");
    return false;
  }
  const FatStatus loaded = app.game.TheFat->LoadFile(*path);
  if (!loaded) showIndexLoadError(app.messenger(), loaded.error());
  return bool(loaded);
}

}  // namespace

namespace {

// The phases of an installation with the bytes each is expected to read and write, from the
// sizes of the files on the disk before it starts.
std::vector<PhaseMeter::Phase> plannedPhases(const App& app, const CStadiumEntry& entry) {
  const uint64_t package = fs::fileSize(entry.Filename).value_or(0);
  const uint64_t backup = fs::fileSize(app.paths.BackupPath).value_or(0);
  const uint64_t index = gameIndexFileSize(app);
  return {
      {kPhaseChecking, package},
      {kPhaseRestoring, 2 * backup},
      // The places the package writes hold about as much as it brings: read, then copied into
      // the backup.
      {kPhaseBackingUp, 2 * package},
      {kPhaseWriting, 2 * package},
      {kPhaseDatabases, app.preferences.DBEditEnabled ? kDatabasePhaseBytes : 0},
      {kPhaseClosing, 2 * index},
  };
}

InstallResult installLocked(App& app, CStadiumEntry& entry,
                            const std::function<void(int percent)>& progress, PhaseMeter& meter,
                            const BackupRecord* known, const PackageData* package,
                            std::optional<Error>& stopCause) {
  // The whole package, data area included, before anything is put back.
  meter.begin(kPhaseChecking);
  if (!checkPackageBeforeInstall(app, entry)) return InstallResult::DataUnreadable;
  meter.finishPhase();
  openGameFiles(app);
  if (!indexReadable(app)) return InstallResult::IndexUnreadable;
  // The backup as read before the lock was taken, unless another program changed it since.
  std::optional<BackupRecord> read;
  if (!known || !known->current(app.paths.BackupPath)) known = &read.emplace(readBackupRecord(app));
  if (!passOrShow(app, checkBeforeChange(app, {&entry, &entry, known, package})))
    return InstallResult::Refused;
  auto backup = readBackupForRestore(app, PendingPhase::Restoring, known);
  if (!backup) return InstallResult::BackupUnreadable;
  if (!backup->entry && !backup->missingAccepted) return InstallResult::BackupMissing;
  // With no backup there is nothing to put back: the game holds its own content already.
  PendingOperation op = pendingInstallOf(app, entry);
  if (!backup->entry) op.phase = PendingPhase::Restored;
  auto record = OperationRecord::start(app, op);
  if (!record) {
    app.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_WRITEFILE",
                         {pendingRecordPath(app).string()});
    return InstallResult::RecordUnsaved;
  }
  Installation installation(app, entry, *record, std::move(*backup), progress, meter, package);
  const InstallResult result = installation.run();
  stopCause = installation.stopCause();
  if (!record->finish(result == InstallResult::Done) && result == InstallResult::Done) {
    // Every step said it was done, yet the record could not be removed: the next start finishes.
    return InstallResult::WriteFailed;
  }
  return result;
}

}  // namespace

InstallResult InstallStadium(App& app, CStadiumEntry& entry,
                             const std::function<void(int percent)>& progress,
                             const PhaseProgressSink& phaseProgress, const BackupRecord* backup,
                             const PackageData* package) {
  auto lock = lockOperation(app);
  if (!lock) return InstallResult::Busy;
  fs::clearLastError();
  PhaseMeter meter(phaseProgress, plannedPhases(app, entry));
  std::optional<Error> stopCause;
  const InstallResult result =
      installLocked(app, entry, progress, meter, backup, package, stopCause);
  if (result != InstallResult::Done && result != InstallResult::BackupMissing)
    reportFileCause(app, stopCause ? stopCause : fs::lastError());
  return result;
}

}  // namespace tw
