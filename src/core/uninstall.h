#pragma once
// Putting the game back into its own state: restore the content saved in the backup package,
// write the base package's name and properties into the game databases, delete the backup
// package and remove every per-user setting of the program.
#include <string_view>

#include "core/app.h"

namespace tw {

// The command line that asks for the uninstall: "/uninstall" after trimming spaces, any case.
bool IsUninstallCommandLine(std::string_view commandLine);

enum class UninstallResult {
  Done,
  Busy,    // another program holds the operation lock ("ERR_RUNNING" shown)
  Failed,  // "ERR_UNINSTALL" shown; the steps after the failing one were not carried out
};

// Runs the uninstall on the scanned library (app.Stadiums) and the installed game. The caller
// ends the program afterwards, whatever the result. A failure ends the procedure where it
// happens; in particular the backup package is deleted (and the settings removed) only after
// everything in it was put back and the FAT index was saved, so a failed uninstall can be run
// again.
UninstallResult Uninstall(App& app);

}  // namespace tw
