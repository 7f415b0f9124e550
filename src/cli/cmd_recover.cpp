// `recover`: finishes or undoes an installation or uninstall that was cut off (a crash, a power
// cut, a full disk). The commands that change the game run the same check first.
#include <ostream>

#include "cli/commands.h"
#include "core/recover_operation.h"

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
  App* app = ctx.app();
  if (!app) return kExitFailed;
  // Without a choice, the question start-up asks (--yes finishes, --no restores).
  const auto recovered = recoverOperation(*app, choice);
  if (recovered.status == UseCaseStatus::NoGame) return kExitFailed;
  if (!recovered.detail) ctx.out << "nothing to recover\n";
  return recovered.ok() ? kExitOk : kExitFailed;
}

int recoverBeforeCommand(CliContext& ctx) {
  App* app = ctx.app();
  // Without a program state or a game the command itself reports what is missing.
  if (!app || app->paths.GamePath.empty()) return kExitOk;
  return recoverOperation(*app).ok() ? kExitOk : kExitFailed;
}

}  // namespace tw::cli
