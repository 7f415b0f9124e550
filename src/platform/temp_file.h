#pragma once
// Names for short-lived temporary files, taken from the time of day: "tw__" + the seconds since
// midnight in eight upper-case hexadecimal digits + ".tmp". Nothing checks or creates the file.
// Two calls within one second give the same name, so a caller writes, uses and deletes its file
// before asking for another. Callers create the file with File::Mode::CreateNew, so a file or
// link already standing under that name in a shared folder is never written through.
#include <filesystem>
#include <optional>
#include <string>

namespace tw {

// The folder: $TEMP, else $TMPDIR, else /tmp (not the drive root: it is not writable here). On
// Windows the user's temporary folder (GetTempPathW: %TMP%, else %TEMP%, ...).
std::filesystem::path tempFolder();

// The name for a given folder and time of day (seconds since midnight, with fractions). The
// seconds are taken in single precision and rounded to the nearest whole number, halves to even,
// so 23:59:59.7 gives 86400 (00015180).
std::filesystem::path tempFileNameAt(const std::filesystem::path& folder,
                                     double secondsSinceMidnight);

// tempFileNameAt(tempFolder(), now in local time).
std::filesystem::path TempFileName();

}  // namespace tw
