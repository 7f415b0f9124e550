#include "cli/commands.h"

namespace tw::cli {

int cmdStatus(CliContext& ctx, const CommandArgs&) { return notBuiltYet(ctx, "status"); }

}  // namespace tw::cli
