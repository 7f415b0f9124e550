#pragma once
// The folder for short-lived files of the user's.
#include <filesystem>

namespace tw {

// The folder: $TEMP, else $TMPDIR, else /tmp (not the drive root: it is not writable here). On
// Windows the user's temporary folder (GetTempPathW: %TMP%, else %TEMP%, ...).
std::filesystem::path tempFolder();

}  // namespace tw
