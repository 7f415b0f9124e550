// `recover`: finishes or undoes an installation or uninstall that was cut off (a crash, a power
// cut, a full disk). The commands that change the game run the same check first. Whether to
// finish or to undo is the user's choice: without a terminal to ask on and without an answer on
// the command line, nothing is decided and the command ends with kExitUsage, saying how to answer.
#include <ostream>

#include "cli/commands.h"
#include "cli/operation_view.h"
#include "cli/terminal_host.h"
#include "cli/usage.h"
#include "core/program/game_session.h"
#include "core/use_cases/recover_operation.h"

namespace tw::cli {

namespace {

// The record found, when it is one the user must be asked about and nobody can answer.
std::optional<PendingOperation> unansweredRecord(CliContext& ctx, App& app) {
  if (ctx.options.answer || stdinIsTerminal() || app.paths.GamePath.empty()) return std::nullopt;
  std::optional<PendingOperation> op = checkInterruptedOperation(app);
  // A record that could not be read is not asked about: nothing is done on it this time.
  if (!op || op->unread) return std::nullopt;
  return op;
}

int refuseUnanswered(CliContext& ctx, const PendingOperation& op) {
  ctx.err
      << "error: " << interruptedText(op) << " was cut off (while " << pendingPhaseName(op.phase)
      << "), and nobody can answer whether to finish or undo it. Answer with\n"
      << "  turfwright recover --finish    (or --yes) to finish it\n"
      << "  turfwright recover --restore   (or --no) to go back to the stadium installed before\n"
      << "                                 (the game's own content when its package is gone)\n";
  return kExitUsage;
}

}  // namespace

std::string interruptedText(const PendingOperation& op) {
  if (op.unread) return "an operation whose record cannot be read now";
  const std::string stadium = "\"" + op.Name + "\" (" + std::to_string(op.UniqueD1) + ":" +
                              std::to_string(op.UniqueD2) + ")";
  std::string text;
  switch (op.kind) {
    case PendingKind::Install:
      text = "an installation of " + stadium;
      break;
    case PendingKind::Uninstall:
      text = "an uninstall of " + stadium;
      break;
    case PendingKind::Restore:
      text = op.Name.empty() ? std::string("a restore of the game's own content")
                             : "a restore of the game's own content over " + stadium;
      break;
  }
  return text;
}

int cmdRecover(CliContext& ctx, const CommandArgs& args) {
  int status = kExitOk;
  auto parsed = parseCommandArgs(ctx, "recover", args, {{"--finish"}, {"--restore"}}, status);
  if (!parsed) return status;
  if (!parsed->positional.empty())
    return usageError(ctx, "recover", "recover: unexpected argument " + parsed->positional[0]);
  if (parsed->has("--finish") && parsed->has("--restore"))
    return usageError(ctx, "recover", "recover: --finish or --restore, not both");
  std::optional<RecoverChoice> choice;
  if (parsed->has("--finish")) choice = RecoverChoice::Finish;
  if (parsed->has("--restore")) choice = RecoverChoice::Restore;

  if (int begun = beginGameChange(ctx, false); begun != kExitOk) return begun;
  App* app = ctx.app();
  if (!choice) {
    if (auto op = unansweredRecord(ctx, *app)) return refuseUnanswered(ctx, *op);
  }
  OperationView view(ctx);
  // Without a choice, the question start-up asks (--yes finishes, --no restores).
  const auto recovered = recoverOperation(*app, choice, view.sink());
  view.finish();
  if (recovered.status == UseCaseStatus::NoGame) return kExitFailed;
  if (!recovered.detail) ctx.out << "nothing to recover\n";
  // A way out that failed keeps the record and the backup: say which way is still open.
  if (!recovered.ok() && recovered.detail && *recovered.detail == RecoverResult::Failed) {
    if (choice == RecoverChoice::Finish)
      ctx.err << "note: the operation could not be finished; the record and the backup are kept, "
                 "so `turfwright recover --restore` can still go back to the stadium installed "
                 "before\n";
    else
      ctx.err << "note: the record and the backup are kept; once what is named above is mended "
                 "(a file put back, space freed), run `turfwright recover --restore` again\n";
  }
  return recovered.ok() ? kExitOk : kExitFailed;
}

int beginGameChange(CliContext& ctx, bool recoverFirst) {
  App* app = ctx.app();
  if (!app) return kExitFailed;
  // The game's lock, held for the whole command: a window program that has this game open holds
  // it (it keeps the library, the current stadium and the game's index in memory), and so does
  // another command changing it. The message names the holder.
  if (!holdGameLock(*app)) return kExitFailed;
  // Without a game the command itself reports what is missing.
  if (!recoverFirst || app->paths.GamePath.empty()) return kExitOk;
  if (auto op = unansweredRecord(ctx, *app)) return refuseUnanswered(ctx, *op);
  return recoverOperation(*app).ok() ? kExitOk : kExitFailed;
}

}  // namespace tw::cli
