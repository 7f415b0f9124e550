#pragma once
// Running the program again with the rights of an administrator, for a game installed where the
// user may not write (on Windows, usually under Program Files). The program says so before it
// changes anything and offers the restart; it never relies on Windows redirecting its writes into
// the VirtualStore (its manifest turns that off).
#include <filesystem>
#include <string>
#include <vector>

namespace tw {

// True where the system can start this program again elevated and it does not run so already
// (Windows); false elsewhere: there the user is told to fix the folder's rights.
bool canRestartElevated();

// Starts this program again elevated with the given arguments (UTF-8) and the same working
// folder; true when the system started it (the user agreed in its prompt). The caller ends.
bool restartElevated(const std::vector<std::string>& arguments);

// Whether this program may create files in folder. False when the folder is missing, is not a
// folder, or the system refuses. Windows tries a file that is removed when closed; elsewhere the
// system is asked, so that nothing can be left behind.
bool canCreateFilesIn(const std::filesystem::path& folder);

}  // namespace tw
