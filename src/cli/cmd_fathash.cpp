// turfwright fathash TEXT...: the FAT file-name hash of each text, in decimal, one per line.
// The texts arrive as UTF-8 and are hashed in Windows-1252, through the program's own module.
#include <ostream>

#include "archives/fat.h"
#include "cli/commands.h"

namespace tw::cli {

int cmdFathash(CliContext& ctx, const CommandArgs& args) {
  if (args.empty()) {
    ctx.err << "turfwright: fathash needs at least one text\n(see turfwright --help)\n";
    return kExitUsage;
  }
  auto hasher = loadFatHashModule();
  if (!hasher) {
    ctx.err << "error: the hash module FATHASH.CA cannot be loaded\n";
    return kExitFailed;
  }
  for (const auto& text : args) {
    auto hash = fatHash(*hasher, text);
    if (!hash) {
      ctx.err << "error: the hash module could not run\n";
      return kExitFailed;
    }
    ctx.out << *hash << '\n';
  }
  return kExitOk;
}

}  // namespace tw::cli
