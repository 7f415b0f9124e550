#include "cli/commands.h"

namespace tw::cli {

int cmdCodec(CliContext& ctx, const CommandArgs&) { return notBuiltYet(ctx, "codec"); }

}  // namespace tw::cli
