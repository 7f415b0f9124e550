#include "cli/commands.h"

namespace tw::cli {

int cmdList(CliContext& ctx, const CommandArgs&) { return notBuiltYet(ctx, "list"); }
int cmdAdd(CliContext& ctx, const CommandArgs&) { return notBuiltYet(ctx, "add"); }
int cmdInstall(CliContext& ctx, const CommandArgs&) { return notBuiltYet(ctx, "install"); }
int cmdUninstall(CliContext& ctx, const CommandArgs&) { return notBuiltYet(ctx, "uninstall"); }

}  // namespace tw::cli
