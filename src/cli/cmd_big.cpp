#include "cli/commands.h"

namespace tw::cli {

int cmdBig(CliContext& ctx, const CommandArgs&) { return notBuiltYet(ctx, "big"); }

}  // namespace tw::cli
