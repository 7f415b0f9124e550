#include "cli/commands.h"

namespace tw::cli {

int cmdInfo(CliContext& ctx, const CommandArgs&) { return notBuiltYet(ctx, "info"); }
int cmdPack(CliContext& ctx, const CommandArgs&) { return notBuiltYet(ctx, "pack"); }

}  // namespace tw::cli
