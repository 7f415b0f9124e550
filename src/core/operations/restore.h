#pragma once
// Putting back what a backup package holds: its script run with its data, except that a loose
// file the installation added (named in the list of absent places) is removed instead of being
// written, and the folders created for such files are removed once empty.
#include <functional>

#include "core/game/install_plan.h"
#include "core/program/app.h"
#include "core/state/absent_places.h"
#include "packages/stadium_entry.h"

namespace tw {

// backup: the backup package's record; data: its data entries (each is let go once put back).
// beforeEach is called with the number of each script entry before it is carried out. False
// when a place could not be put back (reported where it failed); the others are put back all the
// same.
[[nodiscard]] bool restoreBackup(App& app, const CStadiumEntry& backup, InstallPlan& data,
                                 const AbsentPlaces& absent,
                                 const std::function<void(size_t index)>& beforeEach = {});

// The game's own FAT index as the backup keeps it, when a package wrote the index as a loose file
// (so the backup saved it whole): written back and loaded, so that a restore can begin although
// the index on the disk is the package's bytes. False when the backup holds no such place or it
// could not be written or loaded.
[[nodiscard]] bool putBackIndexFromBackup(App& app, const CStadiumEntry& backup,
                                          const InstallPlan& data);

}  // namespace tw
