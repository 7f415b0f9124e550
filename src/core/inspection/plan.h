#pragma once
// What an installation or an uninstall would do, worked out without changing anything: every
// place it writes (archive entry, loose file, database) with the size there now and the size it
// will have, whether an archive entry moves, what the backup will hold, the bytes written, and
// the free disk space needed against the space there is. `plan` shows it; the use cases check the
// space with it before they change anything.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/game/install_plan.h"
#include "core/inspection/change_check.h"
#include "core/program/app.h"
#include "core/state/backup_record.h"
#include "packages/stadium_entry.h"

namespace tw {

enum class PlaceKind { ArchiveEntry, LooseFile, Database };

enum class PlaceAction {
  Restore,  // the backup's content is put back
  Remove,   // a loose file the earlier installation added is removed
  Write,    // the package's content is written
  Skip,     // not carried out (note says why)
};

struct PlannedPlace {
  PlaceKind kind = PlaceKind::LooseFile;
  PlaceAction action = PlaceAction::Skip;
  std::filesystem::path path;           // the archive, the loose file or the database
  std::string entryName;                // archive entries: the name inside the archive
  std::optional<uint64_t> currentSize;  // nullopt: nothing there (no file)
  uint64_t newSize = 0;
  bool moves = false;       // an archive entry written elsewhere in the archive
  uint64_t backupSize = 0;  // the game's own content the new backup keeps for this place
  bool backedUp = false;
  std::string note;
};

struct VolumeNeed {
  std::filesystem::path folder;  // a folder on the volume (the game's, or the backup's)
  uint64_t needed = 0;
  std::optional<uint64_t> available;  // nullopt: the system could not say
  bool enough() const { return !available || *available >= needed; }
};

enum class PlanKind { Install, Uninstall };

struct OperationPlan {
  PlanKind kind = PlanKind::Install;
  std::string stadium;   // installed (Install) or removed (Uninstall)
  std::string replaced;  // Install: the stadium whose places are put back first (may be empty)
  std::vector<PlannedPlace> places;
  uint64_t bytesWritten = 0;    // into the game: every Restore and Write, databases included
  uint64_t backupBytes = 0;     // the game's own content the new backup holds
  uint64_t backupFileSize = 0;  // the new backup package, record included
  std::vector<VolumeNeed> volumes;
  bool enoughSpace() const;
};

// nullopt with why in error when the plan cannot be made (the package or the backup cannot be
// read, no game). Nothing is shown and nothing is written.
// refusals: what the check before the first change (change_check.h) would refuse; the
// operation would stop there with nothing changed.
struct PlanResult {
  std::optional<OperationPlan> plan;
  std::string error;
  std::vector<Refusal> refusals;
};
// backup: the backup as the operation read it (readBackupRecord); package: entry's data entries
// likewise (readPackageData); null: they are read here.
PlanResult planInstall(App& app, const CStadiumEntry& entry, const BackupRecord* backup = nullptr,
                       const PackageData* package = nullptr);
PlanResult planUninstall(App& app, const BackupRecord* backup = nullptr);

// Free and total space of the volume holding a folder; nullopt when the system cannot say.
// Whether two answers of the query come from one volume: the same size, and free space that
// differs by no more than what other programs may have written between the two questions.
bool sameVolume(const SpaceInfo& a, const SpaceInfo& b);
// The space on the volume holding folder, by app.system.freeSpace or else the system.
std::optional<SpaceInfo> freeSpaceAt(const App& app, const std::filesystem::path& folder);

// Before an operation changes anything: true when the plan finds enough space, or no plan could
// be made (the operation then reports what it meets itself). Otherwise "ERR_NOSPACE" (folder,
// bytes needed, bytes free) is shown and the result is false.
[[nodiscard]] bool checkFreeSpace(App& app, const PlanResult& planned);

}  // namespace tw
