#pragma once
// The commands of `turfwright`. Each returns an ExitStatus; messages go through ctx.messenger.
#include "cli/cli_context.h"

namespace tw::cli {

int cmdStatus(CliContext& ctx, const CommandArgs& args);     // cmd_status.cpp
int cmdList(CliContext& ctx, const CommandArgs& args);       // cmd_library.cpp
int cmdAdd(CliContext& ctx, const CommandArgs& args);        // cmd_library.cpp
int cmdInstall(CliContext& ctx, const CommandArgs& args);    // cmd_library.cpp
int cmdUninstall(CliContext& ctx, const CommandArgs& args);  // cmd_library.cpp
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

// Before a command that changes the game: an operation cut off last time is finished or undone
// (asked as start-up asks). kExitOk to go on with the command.
int recoverBeforeCommand(CliContext& ctx);  // cmd_recover.cpp

// Prints "error: not built yet: NAME" and returns kExitFailed; for commands still to come.
int notBuiltYet(CliContext& ctx, const char* name);

}  // namespace tw::cli
