#pragma once
// Game-relative names ("data\cmn\fifa.db", as packages, the game and this program write them)
// turned into native paths inside a folder. Every path into the game goes through here.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/expected.h"

namespace tw {

// The components of a game-relative name, with "." and ".." worked out, or nullopt when the name
// is not a plain relative name that stays inside the folder it is relative to (absolute, drive
// letter, leading backslash, UNC, NUL byte, ".." climbing out, or nothing left). Looks at the
// text only.
std::optional<std::vector<std::string>> gameNameComponents(std::string_view relativeName);

// The native path of relativeName inside folder, or nullopt when the name is not a plain
// relative name that stays inside the folder (absolute, drive letter, leading backslash, UNC,
// NUL byte, or ".." components that climb out). Backslashes and slashes both separate
// components. On a case-sensitive file system each component is matched without regard to case
// against what exists, as Windows and Wine do; components that do not exist keep their spelling.
// A symbolic link beneath the folder is refused (nullopt) unless it leads, with every link after
// it, to a place inside the folder; a link that leads nowhere is refused too, since creating a
// file through it would create its target wherever it points.
std::optional<std::filesystem::path> resolveGamePath(const std::filesystem::path& folder,
                                                     std::string_view relativeName);
// The same, but a folder on the way that is there and cannot be looked into (an error of the
// disk: the name may be in it under another case) is that error instead of nullopt, so that a
// step that writes or reads the place fails rather than passes over it.
Expected<std::optional<std::filesystem::path>> resolveGamePathChecked(
    const std::filesystem::path& folder, std::string_view relativeName);

}  // namespace tw
