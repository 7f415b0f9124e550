#include "cli/commands.h"

namespace tw::cli {

int cmdDemo(CliContext& ctx, const CommandArgs&) { return notBuiltYet(ctx, "demo"); }

}  // namespace tw::cli
