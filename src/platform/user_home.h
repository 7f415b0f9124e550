#pragma once
// The user's own folders as the system knows them, for the per-user settings and data when the
// environment does not name them.
#include <filesystem>

namespace tw {

// POSIX: $HOME when it is an absolute path, else the home folder of the user's passwd entry
// (a service, `env -i` or a cron job may run without HOME); empty when neither is known.
// Windows: empty (the known folders stand in for it, localAppDataFolder).
std::filesystem::path userHomeFolder();

// Windows: the user's local application data folder from the system's known-folder call;
// empty when it cannot be found. POSIX: empty.
std::filesystem::path localAppDataFolder();

}  // namespace tw
