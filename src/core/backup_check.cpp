/*
 * Reads the backup package into what a restore works from: its stadium entry, its installation
 * plan and the list of absent places. Damage to the package or the list is shown to the user and
 * ends in nullopt, while a package that is not there still gives a result, with only
 * missingAccepted to go by.
 */
#include "core/backup_check.h"

#include "core/install.h"
#include "core/settings.h"
#include "packages/pkg_reader.h"
#include "platform/file_io.h"

namespace tw {

namespace {

// A stadium other than the base package (UniqueD1 0) is stored as current.
bool otherThanBaseCurrent(const App& app) {
  const CurrentStadiumIds ids = LoadCurrentStadiumIds(app);
  return ids.H1 != 0 && ids.H1 != -2;
}

// Tries the loaded stadium, then a library entry matching both stored ids, and at last the ids as
// text, such as "12:3".
std::string currentName(const App& app) {
  if (app.library.CurrentStadium) return app.library.CurrentStadium->Name;
  const CurrentStadiumIds ids = LoadCurrentStadiumIds(app);
  for (const auto& e : app.library.Stadiums)
    if (e && e->UniqueD1 == ids.H1 && e->UniqueD2 == ids.H2) return e->Name;
  return std::to_string(ids.H1) + ":" + std::to_string(ids.H2);
}

}  // namespace

std::optional<BackupForRestore> ReadBackupForRestore(App& app, PendingPhase phase) {
  BackupForRestore out;
  if (!fs::fileExists(app.BackupPath)) {
    if (phase != PendingPhase::Restoring || !otherThanBaseCurrent(app)) {
      // No question is needed outside the Restoring phase, or when no stadium but the base one is
      // current.
      out.missingAccepted = true;
    } else {
      out.missingAccepted =
          app.messenger().show(Icon::Question, Buttons::YesNo, "ASK_NOBACKUP",
                               {app.BackupPath.string(), currentName(app)}) == Answer::Yes;
    }
    return out;
  }
  CPkgReader reader(nullptr, [&app] { app.messenger().pumpEvents(); });
  std::optional<InstallPlan> data;
  if (reader.Load(app.BackupPath, PackageRead::Metadata))
    data = InstallPlan::load(app, *reader.StadiumEntry);
  // Covers both a package that did not load and one whose entry gives no plan.
  if (!data) {
    app.messenger().show(Icon::Stop, Buttons::Ok, "ERR_BACKUPDAMAGED", {app.BackupPath.string()});
    return std::nullopt;
  }
  auto absent = LoadAbsentPlaces(app);
  if (!absent) {
    app.messenger().show(Icon::Stop, Buttons::Ok, "ERR_BACKUPDAMAGED",
                         {AbsentListPath(app).string()});
    return std::nullopt;
  }
  out.entry = reader.StadiumEntry;
  out.data = std::move(data);
  out.absent = std::move(*absent);
  return out;
}

}  // namespace tw
