/*
 * Turns a reading of the backup into what a restore needs, or stops the work before anything
 * changes. A missing file is accepted silently when the phase or the stored current stadium
 * explains it, and is otherwise put to the user. A file whose record or list of added places could
 * not be read ends in nullopt after a message.
 */
#include "core/state/backup_check.h"

#include "core/program/settings.h"
#include "packages/pkg_reader.h"
#include "platform/file_io.h"

namespace tw {

namespace {

// A stadium other than the base package (UniqueD1 0) is stored as current.
bool otherThanBaseCurrent(const App& app) {
  const CurrentStadiumIds ids = loadCurrentStadiumIds(app);
  return ids.h1 != 0 && ids.h1 != -2;
}

// Tries the loaded stadium, then the library entry with the same pair of identifiers, then the
// bare numbers, such as "12:7".
std::string currentName(const App& app) {
  if (app.library.CurrentStadium) return app.library.CurrentStadium->Name;
  const CurrentStadiumIds ids = loadCurrentStadiumIds(app);
  for (const auto& e : app.library.Stadiums)
    if (e && e->UniqueD1 == ids.h1 && e->UniqueD2 == ids.h2) return e->Name;
  return std::to_string(ids.h1) + ":" + std::to_string(ids.h2);
}

}  // namespace

std::optional<BackupForRestore> readBackupForRestore(App& app, PendingPhase phase,
                                                     const BackupRecord* known) {
  std::optional<BackupRecord> read;
  // The new reading is kept in read, which lives until the function returns, so known can point
  // into it.
  if (!known || !known->current(app.paths.BackupPath)) known = &read.emplace(readBackupRecord(app));
  BackupForRestore out;
  if (!known->present) {
    if (phase != PendingPhase::Restoring || !otherThanBaseCurrent(app)) {
      out.missingAccepted = true;
    } else {
      out.missingAccepted =
          app.messenger().show(Icon::Question, Buttons::YesNo, "ASK_NOBACKUP",
                               {app.paths.BackupPath.string(), currentName(app)}) == Answer::Yes;
    }
    // Returned even when the user said no: entry and data stay empty, and missingAccepted tells
    // the caller whether to go on.
    return out;
  }
  if (!known->entry) {
    app.messenger().show(Icon::Stop, Buttons::Ok, "ERR_BACKUPDAMAGED",
                         {app.paths.BackupPath.string()});
    return std::nullopt;
  }
  if (!known->absent) {
    app.messenger().show(Icon::Stop, Buttons::Ok, "ERR_BACKUPDAMAGED",
                         {absentListPath(app).string()});
    return std::nullopt;
  }
  out.entry = known->entry;
  out.data.emplace(*known->entry, known->data);
  out.absent = *known->absent;
  return out;
}

}  // namespace tw
