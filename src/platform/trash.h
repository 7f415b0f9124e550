#pragma once
// The system's trash, for the command-line program: a file moved there can be put back from the
// desktop's own trash folder or recycle bin. On Linux and other freedesktop systems the trash the
// desktops share: the home trash ($XDG_DATA_HOME/Trash, by default
// ~/.local/share/Trash) when the file lies on the same file system, else the top directory's
// $topdir/.Trash-$uid; the file is renamed into "files" after its record in "info" was written,
// never copied. On Windows the recycle bin (SHFileOperationW with FOF_ALLOWUNDO).
#include <filesystem>

#include "platform/error.h"

namespace tw::fs {

// Moves file into the trash. The error names what failed ("trash" when no trash on the file's
// file system could take it).
Status moveToTrash(const std::filesystem::path& file);

}  // namespace tw::fs
