#pragma once
// The first start's installation of the base package (the game's own stadium), run by the
// library scan when the game is installed and nothing is current. Checked and logged like every
// other operation that changes the game: the free space first, then an operation log.
#include "core/app.h"
#include "core/install.h"
#include "packages/stadium_entry.h"

namespace tw {

enum class BaseInstallResult {
  Done,
  NoSpace,  // a disk lacks the space ("ERR_NOSPACE" shown): nothing was changed
  Failed,   // the installation stopped (reported where it failed)
};

// Installs base without a progress listener. No drift question: nothing is current, so no place
// holds a stadium this program installed to compare with.
BaseInstallResult installBasePackage(App& app, CStadiumEntry& base);

}  // namespace tw
