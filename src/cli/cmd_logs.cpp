// `logs`: the logs of the operations that changed the game, oldest first; `logs --last` prints
// the newest.
#include <fstream>
#include <ostream>
#include <sstream>

#include "cli/commands.h"
#include "core/operation_log.h"

namespace tw::cli {

int cmdLogs(CliContext& ctx, const CommandArgs& args) {
  bool last = false;
  for (const std::string& arg : args) {
    if (arg != "--last") {
      ctx.err << "turfwright: usage: logs [--last]\n(see turfwright --help)\n";
      return kExitUsage;
    }
    last = true;
  }
  App* app = ctx.app();
  if (!app) return kExitFailed;
  const std::vector<std::filesystem::path> logs = listLogs(*app);
  if (logs.empty()) {
    ctx.err << "note: no operation has been logged in " << logFolder(*app).string() << '\n';
    // An empty list is a valid answer for plain `logs`, but --last has asked for a log that does
    // not exist, so it fails.
    return last ? kExitFailed : kExitOk;
  }
  if (!last) {
    for (const auto& log : logs) ctx.out << log.string() << '\n';
    return kExitOk;
  }
  // The list runs from oldest to newest, so back() is the latest log; it cannot be empty here.
  // Binary mode passes the bytes on unchanged.
  std::ifstream file(logs.back(), std::ios::binary);
  if (!file) {
    ctx.err << "error: " << logs.back().string() << " cannot be read\n";
    return kExitFailed;
  }
  std::ostringstream text;
  // Goes through a string stream because inserting an empty file's buffer sets the fail bit; that
  // way it lands on text and not on ctx.out.
  text << file.rdbuf();
  ctx.out << text.str();
  return kExitOk;
}

}  // namespace tw::cli
