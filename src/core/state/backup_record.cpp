#include "core/state/backup_record.h"

#include "packages/pkg_reader.h"
#include "platform/file_io.h"

namespace tw {

bool BackupRecord::current(const fs::Path& path) const {
  if (!present) return !fs::fileExists(path);
  // A reading that failed may have met a passing error: it is not trusted, but read again.
  if (!whole()) return false;
  const auto now = fs::fileStamp(path);
  return stamp && now && *stamp == *now;
}

BackupRecord readBackupRecord(App& app) {
  BackupRecord out;
  out.currentIds = loadCurrentStadiumIds(app);
  const fs::Path& path = app.paths.BackupPath;
  if (!fs::fileExists(path)) return out;
  out.present = true;
  // Taken first: a file changed while it is read then no longer matches it.
  out.stamp = fs::fileStamp(path);
  CPkgReader reader(nullptr, [&app] { app.messenger().pumpEvents(); });
  reader.writeBackPlain = false;
  // The entries stay in the file until they are put back: a large backup is never held whole.
  if (reader.Load(path, PackageRead::RecordAndDataInPlace)) {
    out.entry = reader.StadiumEntry;
    out.data = out.entry->data;
  }
  out.absent = loadAbsentPlaces(app);
  return out;
}

}  // namespace tw
