// `recover`: finishes or undoes an installation or uninstall that was cut off (a crash, a power
// cut, a full disk). The commands that change the game run the same check first.
#include <ostream>

#include "cli/commands.h"
#include "core/game_session.h"
#include "core/operation_record.h"

namespace tw::cli {

int cmdRecover(CliContext& ctx, const CommandArgs& args) {
  std::optional<RecoverChoice> choice;
  for (const std::string& arg : args) {
    if (arg == "--finish" && !choice) {
      choice = RecoverChoice::Finish;
    } else if (arg == "--restore" && !choice) {
      choice = RecoverChoice::Restore;
    } else {
      ctx.err << "turfwright: recover takes --finish or --restore\n(see turfwright --help)\n";
      return kExitUsage;
    }
  }
  App* app = ctx.appWithGame();
  if (!app) return kExitFailed;
  if (!choice) {
    // The question start-up asks (--yes finishes, --no restores).
    auto result = RecoverAtStartup(*app);
    if (!result) ctx.out << "nothing to recover\n";
    return !result || *result == RecoverResult::Done ? kExitOk : kExitFailed;
  }
  auto op = CheckInterruptedOperation(*app);
  if (!op) {
    ctx.out << "nothing to recover\n";
    return kExitOk;
  }
  if (FinishInterrupted(*app, *op, *choice) != RecoverResult::Done) {
    app->messenger().show(Icon::Exclamation, Buttons::Ok, "RECOVER_FAILED", {app->AppTitle});
    return kExitFailed;
  }
  app->messenger().show(Icon::Information, Buttons::Ok, "RECOVER_DONE");
  return kExitOk;
}

int recoverBeforeCommand(CliContext& ctx) {
  App* app = ctx.app();
  // Without a program state or a game the command itself reports what is missing.
  if (!app || app->GamePath.empty()) return kExitOk;
  auto result = RecoverAtStartup(*app);
  return !result || *result == RecoverResult::Done ? kExitOk : kExitFailed;
}

}  // namespace tw::cli
