#pragma once
// The commands of `turfwright`. Each returns an ExitStatus; messages go through ctx.messenger.
#include <string>
#include <string_view>

#include "cli/cli_context.h"
#include "core/state/operation_record.h"

namespace tw::cli {

int cmdStatus(CliContext& ctx, const CommandArgs& args);     // cmd_status.cpp
int cmdList(CliContext& ctx, const CommandArgs& args);       // cmd_library.cpp
int cmdAdd(CliContext& ctx, const CommandArgs& args);        // cmd_library.cpp
int cmdInstall(CliContext& ctx, const CommandArgs& args);    // cmd_library.cpp
int cmdUninstall(CliContext& ctx, const CommandArgs& args);  // cmd_library.cpp
int cmdRemove(CliContext& ctx, const CommandArgs& args);     // cmd_library.cpp
int cmdDemo(CliContext& ctx, const CommandArgs& args);       // cmd_demo.cpp
int cmdInfo(CliContext& ctx, const CommandArgs& args);       // cmd_package.cpp
int cmdPack(CliContext& ctx, const CommandArgs& args);       // cmd_package.cpp
int cmdBig(CliContext& ctx, const CommandArgs& args);        // cmd_big.cpp
int cmdCodec(CliContext& ctx, const CommandArgs& args);      // cmd_codec.cpp
int cmdFathash(CliContext& ctx, const CommandArgs& args);    // cmd_fathash.cpp
int cmdRecover(CliContext& ctx, const CommandArgs& args);    // cmd_recover.cpp
int cmdPlan(CliContext& ctx, const CommandArgs& args);       // cmd_plan.cpp
int cmdVerify(CliContext& ctx, const CommandArgs& args);     // cmd_verify.cpp
int cmdDoctor(CliContext& ctx, const CommandArgs& args);     // cmd_doctor.cpp
int cmdLogs(CliContext& ctx, const CommandArgs& args);       // cmd_logs.cpp
int cmdGames(CliContext& ctx, const CommandArgs& args);      // cmd_games.cpp

// Before a command changes the game (add, install, uninstall, recover): takes the game folder's
// lock for the rest of the run (holdGameLock), refusing (kExitFailed) while another program holds
// it, a window program that has the game open or another command, named in the message; then,
// when recoverFirst, finishes or undoes an operation cut off last time (asked as start-up asks).
// kExitOk to go on with the command.
int beginGameChange(CliContext& ctx, bool recoverFirst = true);  // cmd_recover.cpp

// An operation cut off, in words: "an installation of "NAME" (D1:D2)", ...
std::string interruptedText(const PendingOperation& op);  // cmd_recover.cpp

}  // namespace tw::cli
