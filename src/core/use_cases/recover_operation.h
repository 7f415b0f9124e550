#pragma once
// The use case "recover": an installation or uninstall that was cut off (a crash, a power cut, a
// full disk) is finished or undone. The window programs run it at start-up, the command line
// before every command that changes the game and as `recover`.
#include <optional>

#include "core/operations/recovery.h"
#include "core/program/app.h"
#include "core/state/operation_record.h"
#include "core/use_cases/use_case.h"

namespace tw {

// Checks that the game is installed and looks for the record of an operation cut off. With no
// choice the user is asked ("RECOVER_FOUND", AppTitle and stadium name: Yes finishes, No
// restores); then "RECOVER_DONE" or "RECOVER_FAILED" (AppTitle) is shown. detail is nullopt when
// there was nothing to recover (Done), else how the recovery ended. Like install and uninstall,
// the way out checks the free space first (NoSpace: "ERR_NOSPACE" shown, nothing tried) and
// writes an operation log (operation_log.h). sink: started ("PROGRESS_RECOVERING"), the
// progress of the installation or restore that runs, finished, and the log's lines.
UseCaseResult<std::optional<RecoverResult>> recoverOperation(
    App& app, std::optional<RecoverChoice> choice = std::nullopt, const OperationSink& sink = {});

// The question start-up asks: when a record is found, "RECOVER_FOUND" (AppTitle, stadium name)
// asks Yes = finish, No = restore; then "RECOVER_DONE" or "RECOVER_FAILED" (AppTitle). nullopt
// when there was nothing to recover.
std::optional<RecoverResult> recoverAtStartup(App& app, const OperationSink& sink = {});

}  // namespace tw
