#pragma once
// Start-up for the commands that only look (plan, verify, doctor): the program state and a scan
// of the library that never installs anything, whatever the game holds.
#include "cli/cli_context.h"
#include "packages/picture_decoder.h"

namespace tw::cli {

// null when the command must end with kExitFailed (what went wrong has been shown).
App* startReadOnly(CliContext& ctx, const PictureDecoder& decoder);

}  // namespace tw::cli
