#include "cli/commands.h"

namespace tw::cli {

int cmdFathash(CliContext& ctx, const CommandArgs&) { return notBuiltYet(ctx, "fathash"); }

}  // namespace tw::cli
