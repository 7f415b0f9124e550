// turfwright fathash [--json] TEXT...: the FAT file-name hash of each text, in decimal, one per
// line (or a JSON list of {"text", "hash"}). A text that starts with "-" follows "--".
// The texts arrive as UTF-8 and are hashed in Windows-1252, through the program's own module.
#include <nlohmann/json.hpp>
#include <ostream>

#include "archives/fat.h"
#include "cli/commands.h"
#include "cli/usage.h"

namespace tw::cli {

int cmdFathash(CliContext& ctx, const CommandArgs& args) {
  int status = kExitOk;
  auto parsed = parseCommandArgs(ctx, "fathash", args, {{"--json"}}, status);
  if (!parsed) return status;
  const std::vector<std::string>& texts = parsed->positional;
  if (texts.empty()) return usageError(ctx, "fathash", "fathash needs at least one text");
  auto hasher = loadFatHashModule();
  if (!hasher) {
    ctx.err << "error: the hash module FATHASH.CA cannot be loaded\n";
    return kExitFailed;
  }
  nlohmann::json list = nlohmann::json::array();
  for (const auto& text : texts) {
    auto hash = fatHash(*hasher, text);
    if (!hash) {
      ctx.err << "error: the hash module could not run\n";
      return kExitFailed;
    }
    if (parsed->has("--json"))
      list.push_back({{"text", text}, {"hash", *hash}});
    else
      ctx.out << *hash << '\n';
  }
  if (parsed->has("--json"))
    ctx.out << list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  return kExitOk;
}

}  // namespace tw::cli
