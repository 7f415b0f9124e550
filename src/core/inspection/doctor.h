#pragma once
// The environment as the program sees it, one line per check: the game found (and how), the
// edition, folders that must be writable, free space, Wine, locks and a cut-off operation, the
// backup, the game's archives, FAT index and databases, and the library's packages. Each line is
// ok, a warning or an error, with what to do about it. Reads only.
#include <string>
#include <string_view>
#include <vector>

#include "core/program/app.h"

namespace tw {

enum class CheckLevel { Ok, Warning, Error };
std::string_view checkLevelName(CheckLevel level);  // "ok", "warning", "error"

struct CheckLine {
  CheckLevel level = CheckLevel::Ok;
  std::string topic;  // "game", "edition", "writable", ...
  std::string text;   // what was found
  std::string fix;    // what to do (empty for ok)
};

// app: after start-up and a library scan (scanLibraryOnly), so that the check itself changes
// nothing.
std::vector<CheckLine> runHealthCheck(App& app);

bool anyError(const std::vector<CheckLine>& lines);

}  // namespace tw
