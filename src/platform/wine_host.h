#pragma once
// What the health check asks the system about the environment the game runs in: Wine under
// Linux (a `wine` program on the PATH), or the Wine this program itself runs under on Windows,
// and whether a folder may be written to, asked without writing anything.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// The version of Wine this program runs under ("9.0"); nullopt on real Windows and elsewhere.
std::optional<std::string> runningUnderWineVersion();

// The first executable file named name in a folder of the PATH; nullopt when there is none.
std::optional<std::filesystem::path> findOnPath(std::string_view name);

// Whether this user may create and change files in folder (the system's access check; on
// Windows only that the folder exists, since its read-only flag says nothing there).
bool folderWritable(const std::filesystem::path& folder);

}  // namespace tw
