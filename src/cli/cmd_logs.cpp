// `logs`: the logs of the operations that changed the game, oldest first; `logs --last` prints
// the newest.
#include <fstream>
#include <ostream>
#include <sstream>

#include "cli/commands.h"
#include "cli/usage.h"
#include "core/operations/operation_log.h"

namespace tw::cli {

// Takes the paths from listLogs and either writes them to ctx.out one per line, or copies the last
// log there whole. Notes and errors go to ctx.err, so piped output holds only paths or log text.
int cmdLogs(CliContext& ctx, const CommandArgs& args) {
  bool last = false;
  int status = kExitOk;
  auto parsed = parseOptionsOnly(ctx, "logs", args, {{"--last"}}, status);
  if (!parsed) return status;
  last = parsed->has("--last");
  App* app = ctx.app();
  if (!app) return kExitFailed;
  const std::vector<std::filesystem::path> logs = listLogs(*app);
  if (logs.empty()) {
    ctx.err << "note: no operation has been logged in " << logFolder(*app).string() << '\n';
    // An empty history is a valid answer for the list, but --last then has nothing to print and
    // fails.
    return last ? kExitFailed : kExitOk;
  }
  if (!last) {
    for (const auto& log : logs) ctx.out << log.string() << '\n';
    return kExitOk;
  }
  std::ifstream file(logs.back(), std::ios::binary);
  if (!file) {
    ctx.err << "error: " << logs.back().string() << " cannot be read\n";
    return kExitFailed;
  }
  std::ostringstream text;
  // Inserting an empty file sets failbit on text, not on ctx.out.
  text << file.rdbuf();
  ctx.out << text.str();
  return kExitOk;
}

}  // namespace tw::cli
